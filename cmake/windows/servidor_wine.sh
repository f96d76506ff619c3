#!/bin/sh
# servidor_wine.sh arrancar|parar PREFIX WINE64
# Starts a persistent wine server for the prefix and runs one command so the prefix exists
# and is warm before the first test; or stops that server. Every descriptor goes to
# /dev/null: a server holding CTest's output pipe keeps CTest waiting.
set -eu
accion=$1
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
wine=$3
servidor=$(dirname "$wine")/wineserver
[ -x "$servidor" ] || servidor=$(command -v wineserver)
case $accion in
arrancar)
    mkdir -p "$WINEPREFIX"
    "$servidor" -p </dev/null >/dev/null 2>&1
    "$wine" cmd /c exit 0 </dev/null >/dev/null 2>&1 || {
        echo "wine no arranca en $WINEPREFIX" >&2
        exit 1
    }
    echo "wine listo en $WINEPREFIX"
    ;;
parar)
    "$servidor" -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
