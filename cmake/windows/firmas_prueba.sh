#!/bin/sh
# firmas_prueba.sh MINISIGN CARPETA
# Two fresh key pairs (a, b) and a 96 KiB file signed with a in both forms (hashed "ED" and
# legacy "Ed"), for the Windows update tests, which cannot run minisign themselves.
set -eu
minisign=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
for k in a b; do
    "$minisign" -G -W -f -p "$k.pub" -s "$k.key" >/dev/null
done
head -c 98304 /dev/urandom > instalador
"$minisign" -S -s a.key -m instalador -x instalador.ed.minisig -t "prueba" >/dev/null
"$minisign" -S -l -s a.key -m instalador -x instalador.legado.minisig -t "prueba" >/dev/null
echo "firmas en $dir"
