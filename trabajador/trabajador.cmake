# The bundled worker beside the program, in the build folder (app/) and in the installation:
# bin/node/node, a link to a Node.js, and trabajador/ with the script and its sample thumbnails.
# In the build folder the link goes to the build's Node.js; an installation's goes to
# LUMBARO_NODE_INSTALADO (both in cmake/node.cmake).
file(REAL_PATH "${LUMBARO_NODE}" LUMBARO_NODE_REAL)

set(_fuente_trabajador ${CMAKE_SOURCE_DIR}/trabajador)
file(GLOB _archivos_trabajador CONFIGURE_DEPENDS
    RELATIVE ${_fuente_trabajador}
    ${_fuente_trabajador}/trabajador.ts
    ${_fuente_trabajador}/miniaturas/*.jpg)

set(_copias_trabajador)
foreach(_archivo IN LISTS _archivos_trabajador)
    set(_destino ${LUMBARO_DIR_APP}/trabajador/${_archivo})
    add_custom_command(OUTPUT ${_destino}
        COMMAND ${CMAKE_COMMAND} -E copy ${_fuente_trabajador}/${_archivo} ${_destino}
        DEPENDS ${_fuente_trabajador}/${_archivo}
        COMMENT "Copying trabajador/${_archivo}"
        VERBATIM)
    list(APPEND _copias_trabajador ${_destino})
endforeach()

# The stamp, not the link, is the output: a link's time is its target's.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generado/node.enlazado
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMBARO_DIR_APP}/bin/node
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${LUMBARO_NODE_REAL} ${LUMBARO_DIR_APP}/bin/node/node
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/generado/node.enlazado
    COMMENT "Linking app/bin/node/node to ${LUMBARO_NODE_REAL}"
    VERBATIM)

add_custom_target(trabajador_app ALL
    DEPENDS ${_copias_trabajador} ${CMAKE_BINARY_DIR}/generado/node.enlazado)

install(FILES ${_fuente_trabajador}/trabajador.ts
    DESTINATION ${LUMBARO_DIR_INSTALACION}/trabajador)
install(DIRECTORY ${_fuente_trabajador}/miniaturas
    DESTINATION ${LUMBARO_DIR_INSTALACION}/trabajador
    FILES_MATCHING PATTERN "*.jpg")
install(CODE "
    set(_dir_node \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${LUMBARO_DIR_INSTALACION}/bin/node\")
    file(MAKE_DIRECTORY \"\${_dir_node}\")
    message(STATUS \"Installing: \${_dir_node}/node -> ${LUMBARO_NODE_INSTALADO}\")
    file(CREATE_LINK \"${LUMBARO_NODE_INSTALADO}\" \"\${_dir_node}/node\" SYMBOLIC)
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND NOT EXISTS \"${LUMBARO_NODE_INSTALADO}\")
        message(WARNING \"${LUMBARO_NODE_INSTALADO} no existe en esta máquina: el trabajador no \"
            \"arrancará hasta que esté (o configura -DLUMBARO_NODE_INSTALADO con el Node.js de esta máquina)\")
    endif()
")

# The core's tests run the bundled worker from app/.
if(TARGET pruebas_nucleo)
    add_dependencies(pruebas_nucleo trabajador_app)
endif()

# The bundled worker on its own, driven through its input and read back from its status file.
if(LUMBARO_PRUEBAS)
    # The files by name: Node 22 takes --test's arguments as patterns, not folders.
    file(GLOB _pruebas_trabajador CONFIGURE_DEPENDS ${_fuente_trabajador}/pruebas/*.test.js)
    add_test(NAME trabajador_simulado
             COMMAND ${LUMBARO_NODE} --test ${_pruebas_trabajador})
    set_tests_properties(trabajador_simulado PROPERTIES TIMEOUT 300)
endif()
