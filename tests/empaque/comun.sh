# Helpers shared by the packaging tests (sourced).
set -euo pipefail

# A private temporary folder, removed on exit.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumbaro-empaque.XXXXXX")
al_salir=("rm -rf '$tmp'")
limpiar() { local i; for ((i = ${#al_salir[@]} - 1; i >= 0; i--)); do eval "${al_salir[i]}" || true; done; }
trap limpiar EXIT

falla() { echo "FALLA: $*" >&2; exit 1; }

# esperar_hasta <seconds> <command...>: polls the command until it succeeds or time runs out.
esperar_hasta() {
    local plazo=$1; shift
    local fin=$((SECONDS + plazo))
    until "$@"; do
        ((SECONDS < fin)) || return 1
        sleep 0.1
    done
}

# instalar <cmake> <build> <prefix> [env...]: cmake --install, output kept for failures.
instalar() {
    local cmake=$1 build=$2 prefijo=$3; shift 3
    env "$@" "$cmake" --install "$build" --prefix "$prefijo" >"$tmp/instalar.log" 2>&1 ||
        { cat "$tmp/instalar.log" >&2; falla "cmake --install $build --prefix $prefijo"; }
}
