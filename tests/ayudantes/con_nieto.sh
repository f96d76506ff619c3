#!/bin/sh
# Fake worker with a long-lived child of its own: records that child's pid in the file given
# as the first argument, then exits on "parar" or when its input ends.
sleep 100000 &
echo $! > "$1.tmp" && mv "$1.tmp" "$1"
while IFS= read -r linea; do
    [ "$linea" = parar ] && exit 0
done
exit 0
