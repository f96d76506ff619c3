# The real program seen from outside: start-up, first run, tray, second launch, older tray.
if(TARGET lumbaro AND LUMBARO_PRUEBAS)
    add_test(NAME programa_de_punta_a_punta
        COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/programa.py $<TARGET_FILE:lumbaro>)
    set_tests_properties(programa_de_punta_a_punta PROPERTIES TIMEOUT 300 LABELS programa)
    # Repeated exits with the loop running; in a checked build, no sanitizer report at exit.
    add_test(NAME programa_sale_limpio
        COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/salida.py $<TARGET_FILE:lumbaro>)
    set_tests_properties(programa_sale_limpio PROPERTIES TIMEOUT 600 LABELS programa)
endif()

# The same, against exit signals, kill -9 and a second instance that cannot see the first.
if(TARGET lumbaro AND LUMBARO_PRUEBAS)
    add_test(NAME programa_fiabilidad
        COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/fiabilidad.py $<TARGET_FILE:lumbaro>)
    set_tests_properties(programa_fiabilidad PROPERTIES TIMEOUT 300)
endif()

# The tray icon in the trays Debian's desktops draw: xfce4-panel (top and bottom), lxqt-panel
# and trayer (XEmbed), each on a display and bus of its own. Plasma and GNOME Shell are run by
# hand (tests/e2e/anfitriones.py PROGRAMA --a-mano): about 1 GB of packages.
if(TARGET lumbaro AND LUMBARO_PRUEBAS)
    add_test(NAME anfitriones_bandeja
        COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/anfitriones.py $<TARGET_FILE:lumbaro>)
    set_tests_properties(anfitriones_bandeja PROPERTIES TIMEOUT 300 LABELS anfitriones)
endif()
