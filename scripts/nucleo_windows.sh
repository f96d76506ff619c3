#!/usr/bin/env bash
# Builds the portable core library alone for 64-bit Windows with the MinGW-w64 cross compiler
# (x86_64-w64-mingw32-g++-posix, C++23): the proof that the core holds nothing of Linux.
#   scripts/nucleo_windows.sh [build folder]     (default: build/nucleo-windows)
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
salida=${1:-$raiz/build/nucleo-windows}
cmake -S "$raiz" -B "$salida" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/mingw-w64.cmake" -DLUMBARO_SOLO_NUCLEO=ON >/dev/null
cmake --build "$salida" --target lumbaro_nucleo
