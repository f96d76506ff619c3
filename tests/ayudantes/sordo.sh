#!/bin/sh
# Fake worker that ignores "parar" and the end of its input: only a kill ends it.
while IFS= read -r linea; do :; done
exec sleep 3600
