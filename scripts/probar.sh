#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (C++ and page) under a virtual
# X display and a private session bus, so it works on a machine with neither; then
# cross-builds the Windows program and runs its tests under Wine (scripts/probar_windows.sh).
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$raiz/scripts/compilar.sh"
estado=0
(cd "$raiz/build" && xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    ctest --output-on-failure --timeout 600 "$@") || estado=$?
"$raiz/scripts/probar_windows.sh" "$@" || estado=$?
exit "$estado"
