#!/bin/sh
# Fake worker that closes its input early and keeps running.
exec 0<&-
: > "$2/cerrada"
exec sleep 3600
