#!/usr/bin/env bash
# Cross-builds the Windows program, its tests and its installers (the release's and the next
# release's, for the end-to-end test) and runs the tests under Wine through ctest, on a virtual
# X display. Where Wine cannot start at all the tests are skipped with the reason; anything
# else that fails, fails. Everything is signed with a certificate made for the build folder
# (kept there, made again when missing or about to expire), and the installer's test checks
# every signature.
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$raiz/build-windows"
firma="$build/firma-prueba"
if [ ! -s "$firma/prueba.pfx" ] ||
    ! openssl x509 -checkend 86400 -noout -in "$firma/prueba.pem" >/dev/null 2>&1; then
    mkdir -p "$firma"
    openssl rand -hex 16 >"$firma/clave.txt"
    openssl req -x509 -newkey rsa:3072 -nodes -days 30 -subj "/CN=Lumbaro (prueba)" \
        -addext keyUsage=critical,digitalSignature -addext extendedKeyUsage=codeSigning \
        -keyout "$firma/prueba.key" -out "$firma/prueba.pem" 2>/dev/null
    openssl pkcs12 -export -inkey "$firma/prueba.key" -in "$firma/prueba.pem" \
        -passout "file:$firma/clave.txt" -out "$firma/prueba.pfx.parcial"
    mv "$firma/prueba.pfx.parcial" "$firma/prueba.pfx"
fi
"$raiz/scripts/compilar_windows.sh" -DLUMBARO_FIRMA_PFX="$firma/prueba.pfx" \
    -DLUMBARO_FIRMA_CLAVE="$firma/clave.txt"
cmake --build "$build" --target instalador instalador_prueba

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
if [ -z "$wine" ]; then
    echo "probar_windows.sh: salteo las pruebas de Windows: no hay Wine instalado"
    exit 0
fi
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX"
if ! motivo=$(timeout 300 "$wine" cmd /c exit 0 </dev/null 2>&1 >/dev/null); then
    echo "probar_windows.sh: salteo las pruebas de Windows: Wine no arranca: ${motivo:-sin mensaje}"
    exit 0
fi
# The warm-up left a wine server behind; the tests start and stop their own.
"$(dirname "$wine")/wineserver" -k </dev/null >/dev/null 2>&1 || true

cd "$build"
estado=0
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --timeout 600 "$@" || estado=$?
# CTest lists a skipped test without its reason; GoogleTest wrote it in the test's output.
"$raiz/scripts/salteadas.sh" Testing/Temporary/LastTest.log
exit "$estado"
