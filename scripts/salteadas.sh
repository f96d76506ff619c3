#!/usr/bin/env bash
# Prints each skipped test of a CTest log (Testing/Temporary/LastTest.log) with the reason
# GoogleTest gave: the text after its "Skipped" line.
#   scripts/salteadas.sh LOG
set -euo pipefail
[ -f "$1" ] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Test: / { prueba = $3; motivo = ""; tomar = 0; next }
    /: Skipped$/ { tomar = 1; next }
    tomar && /^$/ { tomar = 0; next }
    tomar && /^\[/ { tomar = 0; next }
    tomar { motivo = motivo (motivo == "" ? "" : " ") $0; next }
    /^Skip regular expression found in output/ { printf "salteada: %s: %s\n", prueba, (motivo == "" ? "sin motivo" : motivo) }
' "$1"
