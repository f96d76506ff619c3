#!/bin/sh
# Draws the worker's sample thumbnails (a figure against a colour gradient, 9:16 like a clip)
# into miniaturas/. Needs ImageMagick's `convert`. The results are committed; run this only
# to change them.
set -eu
cd "$(dirname "$0")"
mkdir -p miniaturas
n=0
for colores in '#2b1055-#d53369' '#0f3443-#34e89e' '#3a1c71-#ffaf7b'; do
    n=$((n + 1))
    convert -size 144x256 "gradient:$colores" \
        -fill '#141416' -draw 'circle 72,92 72,62' \
        -draw 'roundrectangle 30,132 114,290 34,34' \
        -fill '#ffffffcc' -draw 'rectangle 16,226 128,236' \
        -strip -quality 82 "miniaturas/clip-$n.jpg"
done
