#!/usr/bin/env bash
# Builds and writes the contact sheet of the tray pictures (normal, working steps 0 to 8,
# paused, attention) at 8x zoom: build/hoja_bandeja.png, or the path given. The sheet is
# for looking at; it stays out of the repository.
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
salida=${1:-$raiz/build/hoja_bandeja.png}
[ -f "$raiz/build/build.ninja" ] || cmake -S "$raiz" -B "$raiz/build" -G Ninja
cmake --build "$raiz/build" -j2 --target hoja_bandeja
"$raiz/build/hoja_bandeja" "$salida"
echo "$salida"
