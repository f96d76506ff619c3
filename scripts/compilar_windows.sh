#!/usr/bin/env bash
# Installs what is missing, then cross-builds the Windows program and its tests into
# build-windows/ (the program lands in build-windows/app/).
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$raiz/scripts/instalar.sh"
cmake -S "$raiz" -B "$raiz/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/windows/cadena-mingw.cmake" >/dev/null
cmake --build "$raiz/build-windows" "$@"
