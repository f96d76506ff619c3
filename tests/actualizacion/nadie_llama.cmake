# Fails when anything outside the update facility and its tests names one of the
# operations that start a check, download or install. The program may keep the
# configuration (configuracionPorDefecto) but must never start the facility.
# Usage: cmake -DRAIZ=<source folder> -P nadie_llama.cmake
set(_nombres buscarActualizacion descargarYVerificar instalarActualizacion)

# The names must exist in the facility, or this test would pass after a rename.
file(READ ${RAIZ}/src/actualizacion/actualizacion.hpp _cabecera)
foreach(_n IN LISTS _nombres)
    if(NOT _cabecera MATCHES "${_n}\\(")
        message(FATAL_ERROR "${_n} no está en src/actualizacion/actualizacion.hpp")
    endif()
endforeach()

file(GLOB_RECURSE _archivos LIST_DIRECTORIES false
    ${RAIZ}/src/* ${RAIZ}/tests/* ${RAIZ}/bench/* ${RAIZ}/pagina/*)
set(_hallados)
foreach(_a IN LISTS _archivos)
    if(_a MATCHES "^${RAIZ}/(src|tests)/actualizacion/" OR _a MATCHES "/node_modules/"
       OR _a MATCHES "^${RAIZ}/pagina/dist/")
        continue()
    endif()
    file(STRINGS ${_a} _lineas REGEX "buscarActualizacion|descargarYVerificar|instalarActualizacion")
    if(_lineas)
        list(APPEND _hallados "${_a}: ${_lineas}")
    endif()
endforeach()
if(_hallados)
    list(JOIN _hallados "\n" _texto)
    message(FATAL_ERROR "la consulta de actualización se llama desde fuera de su módulo:\n${_texto}")
endif()
list(LENGTH _archivos _cuantos)
message(STATUS "revisados ${_cuantos} archivos; nadie llama a la consulta")
