#!/usr/bin/env bash
# Installs what is missing, then cross-builds the Windows program and its tests into
# build-windows/ (the program lands in build-windows/app/). Arguments -D… go to CMake's
# configuration (for example -DLUMBARO_FIRMA_PFX=…, see docs/empaque.md), the rest to the build.
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$raiz/scripts/instalar.sh"
opciones=() construir=()
for a in "$@"; do
    case $a in
    -D*) opciones+=("$a") ;;
    *) construir+=("$a") ;;
    esac
done
cmake -S "$raiz" -B "$raiz/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/windows/cadena-mingw.cmake" "${opciones[@]}" >/dev/null
cmake --build "$raiz/build-windows" "${construir[@]}"
