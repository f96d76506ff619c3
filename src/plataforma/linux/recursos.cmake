# Compiles every file under DIR into a GResource C source (files under "/pagina", compressed).
# Run at build time, after the page is built, so the list is whatever the build produced.
#   cmake -DDIR=<folder> -DSALIDA=<file.c> -DNOMBRE=<c name> -DCOMPILADOR=<glib-compile-resources> -P recursos.cmake
file(GLOB_RECURSE _archivos LIST_DIRECTORIES false RELATIVE "${DIR}" "${DIR}/*")
list(SORT _archivos)
if(NOT _archivos)
    message(FATAL_ERROR "no hay archivos de la página en ${DIR}")
endif()
set(_xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/pagina\">\n")
foreach(_a IN LISTS _archivos)
    string(REPLACE "&" "&amp;" _a "${_a}")
    string(REPLACE "<" "&lt;" _a "${_a}")
    string(REPLACE ">" "&gt;" _a "${_a}")
    string(APPEND _xml "    <file compressed=\"true\">${_a}</file>\n")
endforeach()
string(APPEND _xml "  </gresource>\n</gresources>\n")
file(WRITE "${SALIDA}.xml" "${_xml}")
execute_process(
    COMMAND "${COMPILADOR}" --sourcedir=${DIR} --generate-source --c-name=${NOMBRE}
            --target=${SALIDA}.tmp ${SALIDA}.xml
    RESULT_VARIABLE _r)
if(NOT _r EQUAL 0)
    message(FATAL_ERROR "glib-compile-resources falló (${_r})")
endif()
# Only a changed page recompiles what depends on it.
file(COPY_FILE "${SALIDA}.tmp" "${SALIDA}" ONLY_IF_DIFFERENT)
file(REMOVE "${SALIDA}.tmp")
