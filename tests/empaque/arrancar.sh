#!/usr/bin/env bash
# The installed program, started through its launcher link with a private data, config and
# runtime folder, launches the worker installed beside it, on the Node.js its link points at;
# a second launch with --salir ends it, and both end with status 0. Needs DISPLAY and a session bus (the test command gives both).
# usage: arrancar.sh <prefix> <installation dir, relative> <bindir>
source "$(dirname "$0")/comun.sh"
prefijo=$(readlink -f "$1") dir_inst=$2 bindir=$3
lanzador="$prefijo/$bindir/lumbaro"
instalacion="$prefijo/$dir_inst"
[ -x "$lanzador" ] || falla "no hay programa instalado en $lanzador"

export XDG_DATA_HOME="$tmp/datos" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_DATA_HOME/Lumbaro" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# First run over and the worker enabled: it is launched on the first tick.
printf '{"empezado": "2026-01-01T00:00:00Z", "listo": "2026-01-01T00:00:00Z"}\n' \
    >"$XDG_DATA_HOME/Lumbaro/app.json"
# Web addresses go to a handler that does nothing, not to a real browser.
printf '[Desktop Entry]\nType=Application\nName=nada\nExec=true %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n' \
    >"$XDG_DATA_HOME/applications/nada.desktop"
printf '[Default Applications]\nx-scheme-handler/http=nada.desktop\nx-scheme-handler/https=nada.desktop\n' \
    >"$XDG_CONFIG_HOME/mimeapps.list"
log="$XDG_DATA_HOME/Lumbaro/app.txt"

# Its own process group, so whatever is left after a failure can be ended by its id.
setsid "$lanzador" >"$tmp/salida.txt" 2>&1 &
pid=$!
al_salir+=("kill -KILL -- -$pid 2>/dev/null")
informar() { echo "--- app.txt"; cat "$log" 2>/dev/null; echo "--- salida"; cat "$tmp/salida.txt"; } >&2

lanzado() { grep -q "trabajador lanzado" "$log" 2>/dev/null; }
esperar_hasta 20 lanzado || { informar; falla "el log no dice \"trabajador lanzado\""; }

# The worker is the one installed beside the program, not another copy.
pid_trabajador=$(sed -n 's/.*trabajador lanzado (pid \([0-9]*\)).*/\1/p' "$log" | head -1)
[ -n "$pid_trabajador" ] || { informar; falla "el log no da el pid del trabajador"; }
linea=$(tr '\0' ' ' </proc/"$pid_trabajador"/cmdline 2>/dev/null) ||
    { informar; falla "el trabajador $pid_trabajador ya no corre"; }
case "$linea" in
    *"$instalacion/trabajador/trabajador.ts"*) ;;
    *) informar; falla "el trabajador corre \"$linea\", no el de $instalacion" ;;
esac
# On the Node.js its link points at.
node_trabajador=$(readlink -f /proc/"$pid_trabajador"/exe 2>/dev/null) ||
    { informar; falla "el trabajador $pid_trabajador ya no corre"; }
[ "$node_trabajador" = "$(readlink -f "$instalacion/bin/node/node")" ] ||
    { informar; falla "el trabajador corre en $node_trabajador, no en el Node.js de $instalacion/bin/node/node"; }

salida_salir=0
"$lanzador" --salir >"$tmp/salir.txt" 2>&1 || salida_salir=$?
[ "$salida_salir" = 0 ] || { cat "$tmp/salir.txt" >&2; informar; falla "--salir terminó con $salida_salir"; }

# Ended: gone, or a zombie waiting for the wait below.
terminado() { [ "$(cut -d' ' -f3 /proc/"$pid"/stat 2>/dev/null || echo Z)" = Z ]; }
esperar_hasta 30 terminado || { informar; falla "el programa sigue corriendo tras --salir"; }
estado=0
wait "$pid" || estado=$?
[ "$estado" = 0 ] || { informar; falla "el programa terminó con $estado"; }
grep -q "Z salir$" "$log" || { informar; falla "el log no dice \"salir\""; }
echo "el programa instalado lanzó su trabajador y salió con 0"
