#!/bin/sh
# Fake worker: records its arguments and working directory, then every input line, in the
# data directory; exits 0 on "parar" or when its input ends.
dir=$2
{ printf '%s\n' "$0"; for a in "$@"; do printf '%s\n' "$a"; done; pwd; } > "$dir/argumentos.txt"
while IFS= read -r linea; do
    printf '%s\n' "$linea" >> "$dir/entrada.txt"
    [ "$linea" = parar ] && exit 0
done
exit 0
