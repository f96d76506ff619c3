# Tests of Windows programs under Wine. Without a running wine server each test pays for
# starting one (seconds) and CTest may wait on the server's inherited descriptors: a setup
# fixture starts a persistent server and warms the prefix up, a cleanup fixture stops it.
include(GoogleTest)

set(_servidor ${CMAKE_CURRENT_LIST_DIR}/servidor_wine.sh)
add_test(NAME wine.arrancar
    COMMAND sh ${_servidor} arrancar ${LUMBARO_PREFIJO_WINE} ${LUMBARO_WINE64})
add_test(NAME wine.parar
    COMMAND sh ${_servidor} parar ${LUMBARO_PREFIJO_WINE} ${LUMBARO_WINE64})
set_tests_properties(wine.arrancar PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine.parar PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

# Wine names the host's files in the host's locale: without a UTF-8 one (no LANG, as in a
# minimal root or a container) it cannot make a file whose name is not ASCII. C.UTF-8 is in
# every Debian system's libc.
set(LUMBARO_LOCALE_WINE LC_ALL=C.UTF-8)
set_tests_properties(wine.arrancar wine.parar PROPERTIES ENVIRONMENT ${LUMBARO_LOCALE_WINE})

# Registers every TEST/TEST_F of the target's sources as one CTest test run under Wine.
function(lumbaro_pruebas_wine objetivo prefijo)
    get_target_property(_fuentes ${objetivo} SOURCES)
    gtest_add_tests(TARGET ${objetivo} SOURCES ${_fuentes} TEST_PREFIX "${prefijo}."
        TEST_LIST _pruebas)
    # A filter that matches nothing passes in GoogleTest: the test must say that it ran. A
    # skipped one shows as skipped (its reason is in its output: scripts/probar_windows.sh
    # prints it).
    set_tests_properties(${_pruebas} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120
        ENVIRONMENT "WINEPREFIX=${LUMBARO_PREFIJO_WINE};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d;${LUMBARO_LOCALE_WINE}"
        PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\."
        SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] 1 test,"
        FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endfunction()
