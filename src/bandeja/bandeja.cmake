# Tray: the contact sheet of the pictures and the tray's test helpers.

# The contact sheet of every tray picture (scripts/hoja_bandeja.sh); built on request only.
add_executable(hoja_bandeja EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/scripts/hoja_bandeja.cpp)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
target_link_libraries(hoja_bandeja PRIVATE lumbaro_nucleo lumbaro_prueba PkgConfig::SPNG)

if(LUMBARO_PRUEBAS)
    add_test(NAME bandeja_imagenes_rgba
        COMMAND ${LUMBARO_PYTHON} ${CMAKE_SOURCE_DIR}/tests/bandeja/imagenes_rgba.py
            ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/pruebas/imagenes_rgba)
endif()

if(TARGET pruebas_linux)
    # The tray tests play the desktop's watcher and host on the session bus.
    pkg_check_modules(GIO_PRUEBAS_BANDEJA REQUIRED IMPORTED_TARGET gio-2.0)
    # The embedded pixels are checked against libspng's decoding of the same pictures.
    target_link_libraries(pruebas_linux PRIVATE PkgConfig::GIO_PRUEBAS_BANDEJA PkgConfig::SPNG)
    # Tries to create the icon in an environment without a session bus.
    add_executable(ayudante_bandeja_sin_bus ${CMAKE_SOURCE_DIR}/tests/ayudantes/bandeja/sin_bus.cpp)
    target_link_libraries(ayudante_bandeja_sin_bus PRIVATE lumbaro_nucleo lumbaro_linux)
    set_target_properties(ayudante_bandeja_sin_bus PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ayudantes)
    add_dependencies(pruebas_linux ayudante_bandeja_sin_bus)
endif()
