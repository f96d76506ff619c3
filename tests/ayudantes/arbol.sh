#!/bin/sh
# Fake worker with a tree below it, whose pids it writes to "arbol" in the data directory, one a
# line: a child; an orphan in a process group of its own; last, an orphan in a session of its
# own. It records its input lines in "entrada.txt" and ignores "parar": only a kill ends it.
dir=$2
sleep 100000 </dev/null >/dev/null 2>&1 &
echo $! > "$dir/arbol.tmp"
sh -c 'set -m; sleep 100000 </dev/null >/dev/null 2>&1 & echo $!' >> "$dir/arbol.tmp"
sh -c 'setsid sleep 100000 </dev/null >/dev/null 2>&1 & echo $!' >> "$dir/arbol.tmp"
mv "$dir/arbol.tmp" "$dir/arbol"
while IFS= read -r linea; do printf '%s\n' "$linea" >> "$dir/entrada.txt"; done
exec sleep 100000
