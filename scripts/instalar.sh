#!/usr/bin/env bash
# Installs what is missing and nothing else: the Debian packages listed in
# scripts/paquetes/*.txt, then the page's npm packages. Safe to run again; quick when
# everything is there.
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

mapfile -t paquetes < <(sed 's/#.*//' "$raiz"/scripts/paquetes/*.txt | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
faltan=()
for p in "${paquetes[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || faltan+=("$p")
done
if ((${#faltan[@]})); then
    como=()
    [ "$(id -u)" -eq 0 ] || como=(sudo)
    echo "instalar.sh: instalo ${faltan[*]}"
    "${como[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${como[@]}" apt-get install -y -qq --no-install-recommends "${faltan[@]}"
fi

# The page builds with the machine's Node.js (20.19 or later); Debian's nodejs package is
# older, so it is never installed from here.
if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)' 2>/dev/null; then
    echo "instalar.sh: hace falta Node.js 20.19 o más nuevo en el PATH (hay: $(node --version 2>/dev/null || echo ninguno))" >&2
    exit 1
fi
if [ -f "$raiz/pagina/package-lock.json" ]; then
    marca="$raiz/pagina/node_modules/.lumbaro-lock"
    if ! cmp -s "$raiz/pagina/package-lock.json" "$marca"; then
        (cd "$raiz/pagina" && npm ci --no-audit --no-fund)
        cp "$raiz/pagina/package-lock.json" "$marca"
    fi
fi
