# Run by CPack once it has staged the installed tree, before it builds the .deb
# (CPACK_PRE_BUILD_SCRIPTS). The package depends on nodejs, whose program is /usr/bin/node on
# every machine it is installed on: that is where its worker link points, whatever
# LUMBARO_NODE_INSTALADO says for a plain cmake --install.
if(IS_ABSOLUTE "${CPACK_LUMBARO_ENLACE_NODE}")
    set(_enlace "${CPACK_TEMPORARY_DIRECTORY}${CPACK_LUMBARO_ENLACE_NODE}")
else()
    set(_enlace "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_LUMBARO_ENLACE_NODE}")
endif()
if(NOT IS_SYMLINK "${_enlace}")
    message(FATAL_ERROR "el árbol del paquete no trae el enlace del trabajador ${_enlace}")
endif()
file(REMOVE "${_enlace}")
file(CREATE_LINK /usr/bin/node "${_enlace}" SYMBOLIC)
