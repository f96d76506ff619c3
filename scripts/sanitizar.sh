#!/usr/bin/env bash
# Checked builds and their tests, each in a build folder of its own:
#   direccion  build-asan/: AddressSanitizer + UndefinedBehaviorSanitizer over the core's and
#              the Linux layer's tests and the real program's clean exit
#   hilos      build-tsan/: ThreadSanitizer over the tests that run the loop, the supervisor
#              and the bridge together: the real program, and the core's start-up, loop,
#              command, snapshot, supervisor, log and window-action tests
# Runs under a virtual X display and a private session bus like scripts/probar.sh.
#   scripts/sanitizar.sh [direccion|hilos]...   (both when none is named)
set -euo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$raiz/scripts/instalar.sh"
modos=("$@")
((${#modos[@]})) || modos=(direccion hilos)

fallas=0
for modo in "${modos[@]}"; do
    case "$modo" in
        direccion)
            build="$raiz/build-asan"
            objetivos=(pruebas_nucleo pruebas_linux lumbaro)
            pruebas=(-L 'nucleo|linux|programa')
            # No leak check here: GTK, WebKit and fontconfig keep one-time allocations for the
            # life of the process, which would drown the Linux layer's and the program's runs.
            informes="$build/informes"
            export ASAN_OPTIONS="detect_leaks=0:detect_stack_use_after_return=1:log_path=$informes/asan"
            export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$informes/ubsan"
            ;;
        hilos)
            build="$raiz/build-tsan"
            objetivos=(pruebas_nucleo lumbaro)
            pruebas=(-R '^(Arranque|Bucle|Comandos|FotoArmada|Log|Registro|Trabajador|Vistas)\.|^programa_')
            informes="$build/informes"
            export TSAN_OPTIONS="suppressions=$raiz/tests/sanitizar/hilos.supp:second_deadlock_stack=1:history_size=4:log_path=$informes/tsan"
            ;;
        *)
            echo "sanitizar.sh: modo desconocido: $modo (direccion o hilos)" >&2
            exit 2
            ;;
    esac
    inicio=$(date +%s)
    # -O1 with line tables only: readable reports at a fraction of the optimised build's time.
    cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
        -DLUMBARO_SANITIZAR="$modo" -DLUMBARO_BENCH=OFF >/dev/null
    cmake --build "$build" --target "${objetivos[@]}"
    compilado=$(date +%s)
    # Without address-space randomisation: ThreadSanitizer's fixed memory layout needs it on
    # kernels that randomise more bits than it expects.
    # Reports also go to files: one made by a thread at the very end of a process (after the
    # test's result is decided) would not change its exit status.
    rm -rf "$informes"
    mkdir -p "$informes"
    if (cd "$build" && setarch "$(uname -m)" -R xvfb-run -a -s "-screen 0 1280x1024x24" \
        dbus-run-session -- ctest --output-on-failure --timeout 600 "${pruebas[@]}") &&
        [ -z "$(ls -A "$informes")" ]; then
        r=bien
    else
        r=FALLAS
        fallas=1
        for f in "$informes"/*; do [ -f "$f" ] && { echo "== $f"; head -60 "$f"; }; done
    fi
    echo "sanitizar $modo: compilado en $((compilado - inicio)) s, pruebas en $(($(date +%s) - compilado)) s: $r"
done
exit $fallas
