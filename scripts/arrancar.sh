#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lumbaro with the bundled worker.
# On a desktop it runs on your display. On a machine without one (a server, a container) it
# starts a virtual display and a private session bus itself, runs Lumbaro there, and keeps
# writing a screenshot of that display to capturas/pantalla.png so you can watch it work.
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$raiz/scripts/compilar.sh"
programa="$raiz/build/app/lumbaro"

if [ -n "${DISPLAY:-}" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec "$programa" "$@"
fi

captura="${LUMBARO_CAPTURA:-$raiz/capturas/pantalla.png}"
mkdir -p "$(dirname "$captura")"
echo "arrancar.sh: no hay pantalla; Lumbaro corre en una pantalla virtual."
echo "arrancar.sh: cada 3 s guardo lo que se ve en $captura (Ctrl+C para salir)."
echo "arrancar.sh: la primera vez Lumbaro espera un clic en «Empezar», que aquí nadie puede dar:" \
    "scripts/capturas_programa.sh recorre la primera vez solo (el README dice cómo saltearla)."
exec xvfb-run -a -s "-screen 0 1366x768x24" dbus-run-session -- bash -c '
    programa=$1; captura=$2; shift 2
    "$programa" "$@" &
    pid=$!
    trap "kill $pid 2>/dev/null; wait $pid" INT TERM
    while kill -0 "$pid" 2>/dev/null; do
        sleep 3
        import -window root "$captura.tmp.png" 2>/dev/null && mv "$captura.tmp.png" "$captura"
    done
    wait "$pid"
' arrancar "$programa" "$captura" "$@"
