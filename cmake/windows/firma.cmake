# Authenticode signing, optional: with a certificate and its key (LUMBARO_FIRMA_PFX) lumbaro.exe
# is signed after linking, NSIS's plug-in DLLs before they are packed, and the installer and the
# uninstaller it writes as makensis finishes them (!finalize, !uninstfinalize). Without one the
# build is unsigned, and says so once.
set(LUMBARO_FIRMA_PFX "" CACHE FILEPATH "PKCS#12 file with the code-signing certificate and key")
set(LUMBARO_FIRMA_CLAVE "" CACHE FILEPATH "File holding the PFX's password (none: no password)")
set(LUMBARO_FIRMA_SELLO "" CACHE STRING "RFC 3161 timestamp server (none: no timestamp)")

# Every signing goes through one generated script, written only when the settings change: it
# is a link dependency of the programs and an input of the installers, so changing them signs
# everything again (or no longer).
set(LUMBARO_FIRMAR ${CMAKE_BINARY_DIR}/firma/firmar.sh CACHE INTERNAL "")
if(LUMBARO_FIRMA_PFX)
    find_program(LUMBARO_OSSLSIGNCODE osslsigncode REQUIRED)
    set(LUMBARO_FIRMADO ON CACHE INTERNAL "")
    unset(_LUMBARO_SIN_FIRMA_DICHO CACHE)
    # A new certificate in the same file changes the script too.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LUMBARO_FIRMA_PFX})
    file(SHA256 ${LUMBARO_FIRMA_PFX} _huella)
    file(CONFIGURE OUTPUT ${LUMBARO_FIRMAR} CONTENT
        "# ${_huella}\nexec bash '${CMAKE_CURRENT_LIST_DIR}/firmar.sh' '${LUMBARO_FIRMA_PFX}' '${LUMBARO_FIRMA_CLAVE}' '${LUMBARO_FIRMA_SELLO}' \"$@\"\n"
        @ONLY)
else()
    set(LUMBARO_FIRMADO OFF CACHE INTERNAL "")
    if(NOT _LUMBARO_SIN_FIRMA_DICHO)
        message(STATUS "Sin LUMBARO_FIRMA_PFX: lumbaro.exe y el instalador quedan sin firmar")
        set(_LUMBARO_SIN_FIRMA_DICHO ON CACHE INTERNAL "")
    endif()
    file(CONFIGURE OUTPUT ${LUMBARO_FIRMAR} CONTENT "# sin firma\n" @ONLY)
endif()

# lumbaro_firmar(<target>): the program signed as it is linked.
function(lumbaro_firmar objetivo)
    set_property(TARGET ${objetivo} APPEND PROPERTY LINK_DEPENDS ${LUMBARO_FIRMAR})
    if(LUMBARO_FIRMADO)
        add_custom_command(TARGET ${objetivo} POST_BUILD
            COMMAND sh ${LUMBARO_FIRMAR} $<TARGET_FILE:${objetivo}>
            VERBATIM)
    endif()
endfunction()

# NSIS's plug-ins for the 64-bit target, copied and signed: the installer's script looks here
# first (!addplugindir) when it signs.
set(LUMBARO_PLUGINS_FIRMADOS ${CMAKE_BINARY_DIR}/firma/plugins CACHE INTERNAL "")
set(LUMBARO_PLUGINS_MARCA ${LUMBARO_PLUGINS_FIRMADOS}.marca CACHE INTERNAL "")
if(LUMBARO_FIRMADO)
    set(_origen /usr/share/nsis/Plugins/amd64-unicode)
    file(GLOB _plugins CONFIGURE_DEPENDS ${_origen}/*.dll)
    set(_destino ${LUMBARO_PLUGINS_FIRMADOS}/amd64-unicode)
    set(_copias)
    foreach(_p IN LISTS _plugins)
        get_filename_component(_n ${_p} NAME)
        list(APPEND _copias ${_destino}/${_n})
    endforeach()
    add_custom_command(OUTPUT ${LUMBARO_PLUGINS_MARCA}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${LUMBARO_PLUGINS_FIRMADOS}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_destino}
        COMMAND ${CMAKE_COMMAND} -E copy ${_plugins} ${_destino}
        COMMAND sh ${LUMBARO_FIRMAR} ${_copias}
        COMMAND ${CMAKE_COMMAND} -E touch ${LUMBARO_PLUGINS_MARCA}
        DEPENDS ${_plugins} ${LUMBARO_FIRMAR}
        COMMENT "Firmando los plug-ins de NSIS"
        VERBATIM)
endif()
