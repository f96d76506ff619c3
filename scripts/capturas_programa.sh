#!/usr/bin/env bash
# Builds, then takes screenshots of the real program at each stage under a virtual display
# and a private session bus. Output: capturas/programa/ (not kept in the repository).
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$raiz/scripts/compilar.sh"
exec xvfb-run -a -s "-screen 0 1366x768x24" dbus-run-session -- /usr/bin/python3 "$raiz/scripts/capturas_programa.py" "$@"
