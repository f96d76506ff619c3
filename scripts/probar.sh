#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (C++ and page) under a virtual X display
# and a private session bus, so it works on a machine with neither. Then the checked builds: the
# tests again under the sanitizers (scripts/sanitizar.sh) and each fuzz target for 30 s
# (scripts/fuzz.sh); last, the Windows program cross-built and tested under Wine
# (scripts/probar_windows.sh). Arguments go to ctest and skip the checked builds, for a quick
# selection:
#   scripts/probar.sh -R Comandos
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$raiz/scripts/compilar.sh"
cd "$raiz/build"
if (($#)); then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- ctest --output-on-failure --timeout 600 "$@"
fi

fallas=()
inicio=$(date +%s)
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- ctest --output-on-failure --timeout 600 ||
    fallas+=(pruebas)
echo "probar: pruebas en $(($(date +%s) - inicio)) s"
inicio=$(date +%s)
"$raiz/scripts/sanitizar.sh" || fallas+=(sanitizadores)
echo "probar: sanitizadores en $(($(date +%s) - inicio)) s"
inicio=$(date +%s)
"$raiz/scripts/fuzz.sh" 30 || fallas+=(fuzz)
echo "probar: fuzz en $(($(date +%s) - inicio)) s"
inicio=$(date +%s)
"$raiz/scripts/probar_windows.sh" || fallas+=(windows)
echo "probar: windows en $(($(date +%s) - inicio)) s"
if ((${#fallas[@]})); then
    echo "probar: fallaron: ${fallas[*]}" >&2
    exit 1
fi
