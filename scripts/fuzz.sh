#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 (AddressSanitizer + UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs each for the given seconds (default 30), one after the other,
# starting from its seed corpus in tests/fuzz/semillas/<target>. New inputs go to
# build-fuzz/corpus/, never into the repository. Exits non-zero on the first finding; the
# input that caused it is left in build-fuzz/hallazgos/.
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
segundos=${1:-30}
shift || true
"$raiz/scripts/instalar.sh"

build="$raiz/build-fuzz"
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
    -DLUMBARO_FUZZ=ON -DLUMBARO_PRUEBAS=OFF -DLUMBARO_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz

objetivos=("$@")
if ((${#objetivos[@]} == 0)); then
    objetivos=()
    for f in "$raiz"/tests/fuzz/semillas/*/; do objetivos+=("$(basename "$f")"); done
fi

mkdir -p "$build/hallazgos"
fallas=0
for o in "${objetivos[@]}"; do
    corpus="$build/corpus/$o"
    mkdir -p "$corpus"
    registro="$build/fuzz-$o.txt"
    inicio=$(date +%s)
    # Deep nesting and long texts need room; a single input never takes more than 10 s.
    if "$build/fuzz/fuzz_$o" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/hallazgos/$o-" \
        "$corpus" "$raiz/tests/fuzz/semillas/$o" >"$registro" 2>&1; then
        resultado=sin-hallazgos
    else
        resultado=HALLAZGO
        fallas=1
    fi
    corridas=$(sed -n 's/^stat::number_of_executed_units: *//p' "$registro" | tail -1)
    echo "fuzz $o: ${corridas:-?} ejecuciones en $(($(date +%s) - inicio)) s, $resultado"
    if [ "$resultado" = HALLAZGO ]; then
        grep -E '^(==[0-9]+==ERROR|SUMMARY|propiedad rota|.*runtime error)' "$registro" | head -5 || true
        echo "  registro: $registro"
    fi
done
exit $fallas
