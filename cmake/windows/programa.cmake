# lumbaro.exe with its resources (icon, version information, manifest), laid out in the build
# folder as in its installation directory:
#   app/lumbaro.exe
#   app/trabajador/trabajador.ts
#   app/bin/node/node.exe      (the Node.js runtime; an installation ships it, it is not built here)
set(LUMBARO_DIR_APP ${CMAKE_BINARY_DIR}/app CACHE INTERNAL "")
set(LUMBARO_ICONO ${CMAKE_SOURCE_DIR}/icons/icon.ico)
set(LUMBARO_MANIFIESTO ${CMAKE_SOURCE_DIR}/src/plataforma/windows/recursos/lumbaro.manifest)
configure_file(${CMAKE_SOURCE_DIR}/src/plataforma/windows/recursos/lumbaro.rc.in
    ${CMAKE_BINARY_DIR}/generado/lumbaro.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/generado/lumbaro.rc PROPERTIES
    OBJECT_DEPENDS "${LUMBARO_ICONO};${LUMBARO_MANIFIESTO}")

# The page, built with the build's Node.js as for the Linux program, embedded into the .exe.
set(_pagina ${CMAKE_SOURCE_DIR}/pagina)
set(_dist ${CMAKE_BINARY_DIR}/pagina/dist)
file(GLOB_RECURSE _pagina_fuentes CONFIGURE_DEPENDS ${_pagina}/src/* ${_pagina}/licencias/*)
list(APPEND _pagina_fuentes ${_pagina}/index.html ${_pagina}/package.json
    ${_pagina}/package-lock.json ${_pagina}/tsconfig.json ${_pagina}/vite.config.ts)
set(_marca ${CMAKE_BINARY_DIR}/pagina/dist.marca)
add_custom_command(
    OUTPUT ${_marca}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_dist}
    COMMAND ${CMAKE_COMMAND} -E env VITE_ORIGEN=${LUMBARO_ORIGEN}
            ${LUMBARO_NPM_CON_NODE} run --silent build -- --outDir ${_dist} --emptyOutDir --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${_marca}
    WORKING_DIRECTORY ${_pagina}
    DEPENDS ${_pagina_fuentes}
    COMMENT "Building the page into ${_dist}"
    VERBATIM)
lumbaro_pagina_windows(lumbaro_pagina ${_dist} ${_marca})

# The image as the loader maps it best: no debug sections inside it (mingw's linker places them
# in the image, so they are loaded with the code), and sections page-aligned in the file, so a
# loader can map them from the file (shared, dropped under pressure) instead of reading them
# into private memory as Wine does with the default 512-byte alignment.
function(lumbaro_imagen_ligera objetivo)
    target_link_options(${objetivo} PRIVATE -s -Wl,--file-alignment=0x1000)
endfunction()

# A GUI program: no console window of its own.
add_executable(lumbaro WIN32 ${CMAKE_SOURCE_DIR}/src/principal.cpp
    ${CMAKE_BINARY_DIR}/generado/lumbaro.rc)
target_link_libraries(lumbaro PRIVATE lumbaro_nucleo lumbaro_windows lumbaro_pagina
    lumbaro_actualizacion)
set_target_properties(lumbaro PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMBARO_DIR_APP})
lumbaro_imagen_ligera(lumbaro)
lumbaro_firmar(lumbaro)

add_custom_command(TARGET lumbaro POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMBARO_DIR_APP}/trabajador
        ${LUMBARO_DIR_APP}/bin/node
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
        ${CMAKE_SOURCE_DIR}/trabajador/trabajador.ts ${LUMBARO_DIR_APP}/trabajador/trabajador.ts
    VERBATIM)

if(LUMBARO_PRUEBAS)
    # The end-to-end test drives the real program with a stand-in worker, and reads its
    # resources back.
    add_executable(trabajador_simulado ${CMAKE_SOURCE_DIR}/tests/windows/ayudantes/trabajador_simulado.cpp)
    target_include_directories(trabajador_simulado PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    file(GLOB _e2e CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/e2e/*_test.cpp)
    add_executable(pruebas_programa_windows ${_e2e})
    target_include_directories(pruebas_programa_windows PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(pruebas_programa_windows PRIVATE
        LUMBARO_PROGRAMA="Z:${LUMBARO_DIR_APP}/lumbaro.exe"
        LUMBARO_RUNTIME_FALSO="Z:${CMAKE_BINARY_DIR}/pruebas_windows/webview2_falso.dll")
    target_link_libraries(pruebas_programa_windows PRIVATE GTest::gtest GTest::gtest_main version
        shell32)
    set_target_properties(pruebas_programa_windows trabajador_simulado PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e)
    add_dependencies(pruebas_programa_windows lumbaro trabajador_simulado webview2_falso)
    lumbaro_pruebas_wine(pruebas_programa_windows programa_windows)
endif()

# The floor of the memory benchmark (bench/comparar_windows.py): a tray icon alone, linked like
# the program.
add_executable(bench_bandeja_base WIN32 ${CMAKE_SOURCE_DIR}/bench/bandeja_base_windows/principal.cpp)
target_link_libraries(bench_bandeja_base PRIVATE lumbaro_windows)
target_include_directories(bench_bandeja_base PRIVATE ${CMAKE_SOURCE_DIR}/bench)
lumbaro_imagen_ligera(bench_bandeja_base)
set_target_properties(bench_bandeja_base PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# The click benchmark's floor (a bare popup shown at the click) and its click (bench/rapidez_windows.py).
add_executable(bench_ventana_base WIN32 ${CMAKE_SOURCE_DIR}/bench/ventana_base_windows/principal.cpp)
target_link_options(bench_ventana_base PRIVATE -municode)
add_executable(bench_clic ${CMAKE_SOURCE_DIR}/bench/clic_windows/principal.cpp)
set_target_properties(bench_ventana_base bench_clic PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
