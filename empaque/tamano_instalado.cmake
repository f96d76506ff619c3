# Run by CPack after it builds the .deb (CPACK_POST_BUILD_SCRIPTS). CPack sums the sizes of the
# packaged files following links, so the link bin/node/node counts as the whole system Node.js
# (about 100 MB) in Installed-Size. Rewrite that field with what the files themselves take.
find_program(_dpkg_deb dpkg-deb)
if(NOT _dpkg_deb)
    message(WARNING "sin dpkg-deb: Installed-Size queda como lo calcula CPack")
    return()
endif()
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT _deb MATCHES "\\.deb$")
        continue()
    endif()
    set(_arbol "${_deb}.arbol")
    file(REMOVE_RECURSE "${_arbol}")
    execute_process(COMMAND ${_dpkg_deb} -R "${_deb}" "${_arbol}" COMMAND_ERROR_IS_FATAL ANY)
    # du counts a link as a link, as dpkg does.
    execute_process(COMMAND du -sk --exclude=DEBIAN "${_arbol}"
        OUTPUT_VARIABLE _du COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "^[0-9]+" _kib "${_du}")
    file(READ "${_arbol}/DEBIAN/control" _control)
    string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${_kib}" _control "${_control}")
    file(WRITE "${_arbol}/DEBIAN/control" "${_control}")
    execute_process(COMMAND ${_dpkg_deb} --root-owner-group -Zxz -b "${_arbol}" "${_deb}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${_arbol}")
    message(STATUS "Installed-Size de ${_deb}: ${_kib} KiB")
endforeach()
