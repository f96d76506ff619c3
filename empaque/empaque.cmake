# Installation and the Debian package.
#
# The installed tree (under the prefix; /usr in the package):
#   ${LUMBARO_DIR_INSTALACION}/   the installation directory: the program, its helpers,
#                                 bin/node/node and trabajador/ (each area installs its own)
#   bin/lumbaro                   link to the program, so a shell or the menu can start it
#   share/applications/<id>.desktop, share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/{32x32,128x128,256x256}/apps/<id>.png
#
# Nothing here touches the user's data directory, and the package has no maintainer scripts:
# removing it leaves that directory as it is.

# The description is the program's own text; read it from the one place it is written.
file(READ ${CMAKE_SOURCE_DIR}/src/plataforma/manifiesto.hpp _config)
string(REGEX MATCH "descripcion =[ \t\r\n]*\"([^\"]*)\"" _encontrada "${_config}")
if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "src/plataforma/manifiesto.hpp no define lumbaro::manifiesto::descripcion")
endif()
set(LUMBARO_DESCRIPCION "${CMAKE_MATCH_1}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/plataforma/manifiesto.hpp)

# Date of the release ${PROJECT_VERSION}, for the metainfo's release list; change it with the version.
set(LUMBARO_FECHA_VERSION "2026-12-15")

set(LUMBARO_MANTENEDOR "Lumbaro <escritorio@${LUMBARO_HOST}>" CACHE STRING
    "Maintainer of the Debian package (name <e-mail>)")

set(_empaque ${CMAKE_BINARY_DIR}/empaque)
configure_file(${CMAKE_SOURCE_DIR}/empaque/lumbaro.desktop.in
    ${_empaque}/${LUMBARO_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/empaque/lumbaro.metainfo.xml.in
    ${_empaque}/${LUMBARO_ID}.metainfo.xml @ONLY)

if(TARGET lumbaro)
    install(TARGETS lumbaro RUNTIME DESTINATION ${LUMBARO_DIR_INSTALACION})

    # A relative link, so the tree can be moved (DESTDIR, the package) and still hold.
    if(IS_ABSOLUTE "${LUMBARO_DIR_INSTALACION}")
        set(_instalacion "${LUMBARO_DIR_INSTALACION}")
    else()
        set(_instalacion "${CMAKE_INSTALL_PREFIX}/${LUMBARO_DIR_INSTALACION}")
    endif()
    file(RELATIVE_PATH _destino_lanzador ${CMAKE_INSTALL_FULL_BINDIR} ${_instalacion}/lumbaro)
    install(CODE "
        set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        message(STATUS \"Installing: \${_bin}/lumbaro -> ${_destino_lanzador}\")
        file(MAKE_DIRECTORY \"\${_bin}\")
        file(REMOVE \"\${_bin}/lumbaro\")
        file(CREATE_LINK \"${_destino_lanzador}\" \"\${_bin}/lumbaro\" SYMBOLIC)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lumbaro\")
    ")
endif()

install(FILES ${_empaque}/${LUMBARO_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_empaque}/${LUMBARO_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(_icono "32x32;32x32.png" "128x128;128x128.png" "256x256;128x128@2x.png")
    list(GET _icono 0 _tamano)
    list(GET _icono 1 _archivo)
    install(FILES ${CMAKE_SOURCE_DIR}/icons/${_archivo}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_tamano}/apps
        RENAME ${LUMBARO_ID}.png)
endforeach()

# The Debian package: cpack -G DEB (in the build folder) gives lumbaro_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumbaro)
set(CPACK_PACKAGE_VENDOR Lumbaro)
set(CPACK_PACKAGE_VERSION ${LUMBARO_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${LUMBARO_DESCRIPCION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumbaro presta la tarjeta gráfica de esta computadora a un servicio web que recorta a las \
personas de clips de video cortos. Vive en la bandeja del sistema: arranca, pausa y vigila al \
trabajador que hace el trabajo en la GPU, y muestra su avance.")
set(CPACK_PACKAGE_CONTACT "${LUMBARO_MANTENEDOR}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${LUMBARO_ORIGEN}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; the worker runs on the system's Node.js, through a
# link to /usr/bin/node (empaque/enlace_node.cmake).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "nodejs (>= 18)")
set(CPACK_LUMBARO_ENLACE_NODE "${LUMBARO_DIR_INSTALACION}/bin/node/node")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/empaque/enlace_node.cmake)
# The adapter helper loads the Vulkan loader at run time; without it the adapter list is empty.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libvulkan1")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/empaque/tamano_instalado.cmake)
include(CPack)

if(LUMBARO_PRUEBAS)
    set(_pruebas ${CMAKE_SOURCE_DIR}/tests/empaque)
    if(TARGET lumbaro)
        set(_con_programa 1)
    else()
        set(_con_programa 0)
    endif()

    add_test(NAME empaque_iconos
        COMMAND /usr/bin/python3 ${_pruebas}/iconos.py ${CMAKE_SOURCE_DIR})

    add_test(NAME empaque_instalacion
        COMMAND bash ${_pruebas}/instalacion.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
            ${LUMBARO_ID} ${LUMBARO_DIR_INSTALACION} ${CMAKE_INSTALL_BINDIR} ${_con_programa}
            ${LUMBARO_NODE_INSTALADO})

    add_test(NAME empaque_validar
        COMMAND bash ${_pruebas}/validar.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
            ${CMAKE_SOURCE_DIR} ${LUMBARO_ID})

    # Skipped (77) until the program target exists, or where the installed worker link's
    # Node.js is not on this machine.
    add_test(NAME empaque_arranque
        COMMAND bash ${_pruebas}/instalar_y_arrancar.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
            ${LUMBARO_DIR_INSTALACION} ${CMAKE_INSTALL_BINDIR} ${_con_programa}
            ${LUMBARO_NODE_INSTALADO})
    set_tests_properties(empaque_arranque PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 90)

    add_test(NAME empaque_deb
        COMMAND bash ${_pruebas}/deb.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}
            ${CMAKE_SOURCE_DIR} ${LUMBARO_ID} ${_con_programa} ${LUMBARO_DIR_INSTALACION})
    set_tests_properties(empaque_deb PROPERTIES TIMEOUT 300)

    # The package installed into a fresh minimal Debian 12 root, where its worker must start on
    # that root's own Node.js; skipped (77) without root.
    if(_con_programa)
        add_test(NAME empaque_raiz_limpia
            COMMAND bash ${_pruebas}/raiz_limpia.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}
                ${CMAKE_SOURCE_DIR} ${LUMBARO_DIR_INSTALACION})
        set_tests_properties(empaque_raiz_limpia PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
    endif()
endif()
