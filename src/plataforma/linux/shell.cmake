# The desktop shell: the page compiled into the program as a GResource, the shell's test
# helper and its test page, and the floor program the shell's memory is measured against.
find_program(LUMBARO_GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
pkg_check_modules(SHELL_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
pkg_check_modules(SHELL_SIN_MOTOR REQUIRED IMPORTED_TARGET gtk+-3.0)

set(_shell_gen ${CMAKE_BINARY_DIR}/generado/shell)
file(MAKE_DIRECTORY ${_shell_gen})
set(_shell_prueba_dir ${CMAKE_SOURCE_DIR}/tests/ayudantes/shell/pagina_prueba)

# The page: the real one when the page build is part of this build, else the test page.
if(TARGET pagina_dist)
    set(_shell_pagina_dir ${LUMBARO_PAGINA_DIST})
else()
    set(_shell_pagina_dir ${_shell_prueba_dir})
endif()
# Runs on every build (cheap): the file list is only known once the page is built.
add_custom_target(shell_pagina_fuente
    BYPRODUCTS ${_shell_gen}/pagina.c
    COMMAND ${CMAKE_COMMAND} -DDIR=${_shell_pagina_dir} -DSALIDA=${_shell_gen}/pagina.c
            -DNOMBRE=lumbaro_pagina -DCOMPILADOR=${LUMBARO_GLIB_COMPILE_RESOURCES}
            -P ${CMAKE_SOURCE_DIR}/src/plataforma/linux/recursos.cmake
    COMMENT "Embedding the page from ${_shell_pagina_dir}"
    VERBATIM)
if(TARGET pagina_dist)
    add_dependencies(shell_pagina_fuente pagina_dist)
endif()
add_library(lumbaro_pagina STATIC ${_shell_gen}/pagina.c)
target_link_libraries(lumbaro_pagina PRIVATE PkgConfig::SHELL_SIN_MOTOR)
add_dependencies(lumbaro_pagina shell_pagina_fuente)
target_link_libraries(lumbaro_linux PRIVATE lumbaro_pagina)

# The shell's test page, for the helper program and the floor program's comparisons.
file(GLOB_RECURSE _shell_prueba_archivos CONFIGURE_DEPENDS ${_shell_prueba_dir}/*)
add_custom_command(
    OUTPUT ${_shell_gen}/pagina_prueba.c
    COMMAND ${CMAKE_COMMAND} -DDIR=${_shell_prueba_dir} -DSALIDA=${_shell_gen}/pagina_prueba.c
            -DNOMBRE=lumbaro_pagina_prueba -DCOMPILADOR=${LUMBARO_GLIB_COMPILE_RESOURCES}
            -P ${CMAKE_SOURCE_DIR}/src/plataforma/linux/recursos.cmake
    DEPENDS ${_shell_prueba_archivos} ${CMAKE_SOURCE_DIR}/src/plataforma/linux/recursos.cmake
    VERBATIM)
add_library(lumbaro_pagina_prueba STATIC ${_shell_gen}/pagina_prueba.c)
target_link_libraries(lumbaro_pagina_prueba PRIVATE PkgConfig::SHELL_SIN_MOTOR)

# The page's engine: everything that touches WebKit. The program loads it as a module from its
# own folder for the first view it shows (lumbaro_motor_modulo), so a start hidden in the tray
# never loads WebKit; test programs link it in (lumbaro_motor_enlazado). It sits in lib/ under
# the installation directory: a private module, not a library for the system's loader cache.
set(_motor_dir ${CMAKE_SOURCE_DIR}/src/plataforma/linux/motor)
file(GLOB _motor CONFIGURE_DEPENDS ${_motor_dir}/*.cpp)
list(REMOVE_ITEM _motor ${_motor_dir}/cargar_modulo.cpp ${_motor_dir}/cargar_enlazado.cpp)
add_library(lumbaro-motor MODULE ${_motor})
set_target_properties(lumbaro-motor PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${LUMBARO_DIR_APP}/lib
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(lumbaro-motor PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generado)
target_link_libraries(lumbaro-motor PRIVATE PkgConfig::SHELL_GTK)
install(TARGETS lumbaro-motor LIBRARY DESTINATION ${LUMBARO_DIR_INSTALACION}/lib)

add_library(lumbaro_motor_modulo STATIC ${_motor_dir}/cargar_modulo.cpp)
target_link_libraries(lumbaro_motor_modulo PUBLIC lumbaro_base PkgConfig::SHELL_SIN_MOTOR ${CMAKE_DL_LIBS})
add_library(lumbaro_motor_enlazado STATIC ${_motor} ${_motor_dir}/cargar_enlazado.cpp)
target_include_directories(lumbaro_motor_enlazado PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generado)
target_link_libraries(lumbaro_motor_enlazado PUBLIC PkgConfig::SHELL_GTK)
if(TARGET lumbaro)
    target_link_libraries(lumbaro PRIVATE lumbaro_motor_modulo)
    add_dependencies(lumbaro lumbaro-motor)
endif()
if(TARGET ayudante_bandeja_sin_bus)
    target_link_libraries(ayudante_bandeja_sin_bus PRIVATE lumbaro_motor_modulo)
endif()
if(TARGET pruebas_linux)
    # The window tests read what the window shows from its own contents (Composite) and press
    # keys as the keyboard does (XTest: toolkits ignore key events sent by another client).
    pkg_check_modules(PRUEBAS_COMPOSITE REQUIRED IMPORTED_TARGET xcomposite xtst)
    target_link_libraries(pruebas_linux PRIVATE lumbaro_motor_enlazado PkgConfig::PRUEBAS_COMPOSITE)
endif()

# The floor: a bare GTK window with a default web view showing the same page.
add_executable(bench_ventana_base ${CMAKE_SOURCE_DIR}/bench/ventana_base/principal.cpp)
# The core's snapshot text, so the page draws as it does in the program.
target_link_libraries(bench_ventana_base PRIVATE lumbaro_pagina lumbaro_pagina_prueba lumbaro_nucleo lumbaro_prueba PkgConfig::SHELL_GTK)
target_include_directories(bench_ventana_base PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generado)
# The other floor: only a tray item with its menu, linked like the program, no web view.
add_executable(bench_bandeja_base ${CMAKE_SOURCE_DIR}/bench/bandeja_base/principal.cpp)
target_link_libraries(bench_bandeja_base PRIVATE lumbaro_linux lumbaro_motor_modulo PkgConfig::SHELL_GTK)
target_include_directories(bench_bandeja_base PRIVATE ${CMAKE_SOURCE_DIR}/bench)

if(LUMBARO_PRUEBAS)
    # A small program on the real shell with a test command table and the test page; the
    # window, bridge and single-instance tests drive it as a child process.
    add_executable(shell_programa ${CMAKE_SOURCE_DIR}/tests/ayudantes/shell/programa.cpp)
    target_link_libraries(shell_programa PRIVATE lumbaro_nucleo lumbaro_linux
        lumbaro_motor_enlazado lumbaro_pagina_prueba PkgConfig::SHELL_GTK)
    set_target_properties(shell_programa PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ayudantes)
    if(TARGET pruebas_linux)
        add_dependencies(pruebas_linux shell_programa)
    endif()
endif()
