#!/usr/bin/env bash
# Cross-builds the Windows program (scripts/compilar_windows.sh) and its NSIS installer:
# build-windows/instalador/lumbaro-<version>-instalador.exe. The first run downloads the pinned
# Node.js for Windows from npm into build-windows/node-windows/; later runs reuse it.
# To ship Microsoft's WebView2 loader beside the program, give its path first:
#   scripts/instalador_windows.sh -DLUMBARO_WEBVIEW2_LOADER=/ruta/a/WebView2Loader.dll
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
opciones=()
for a in "$@"; do
    case $a in
    -D*) opciones+=("$a") ;;
    *) echo "instalador_windows.sh: no entiendo $a" >&2; exit 64 ;;
    esac
done
"$raiz/scripts/compilar_windows.sh" --target lumbaro
if ((${#opciones[@]})); then
    cmake "${opciones[@]}" "$raiz/build-windows" >/dev/null
fi
cmake --build "$raiz/build-windows" --target instalador
ls -l "$raiz"/build-windows/instalador/lumbaro-*-instalador.exe
