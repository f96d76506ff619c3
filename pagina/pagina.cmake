# The embedded page: built with the build's Node.js (cmake/node.cmake) into the build folder,
# where the desktop shell picks it up through LUMBARO_PAGINA_DIST. Its tests run under ctest.

set(_pagina ${CMAKE_SOURCE_DIR}/pagina)
set(LUMBARO_PAGINA_DIST ${CMAKE_BINARY_DIR}/pagina/dist CACHE INTERNAL
    "The built page (index.html and assets/), embedded into the program")

file(GLOB_RECURSE _pagina_fuentes CONFIGURE_DEPENDS
    ${_pagina}/src/* ${_pagina}/licencias/*)
list(APPEND _pagina_fuentes
    ${_pagina}/index.html ${_pagina}/package.json ${_pagina}/package-lock.json
    ${_pagina}/tsconfig.json ${_pagina}/vite.config.ts)

set(_pagina_marca ${CMAKE_BINARY_DIR}/pagina/dist.marca)
add_custom_command(
    OUTPUT ${_pagina_marca}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${LUMBARO_PAGINA_DIST}
    COMMAND ${CMAKE_COMMAND} -E env VITE_ORIGEN=${LUMBARO_ORIGEN}
            ${LUMBARO_NPM_CON_NODE} run --silent build -- --outDir ${LUMBARO_PAGINA_DIST} --emptyOutDir --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${_pagina_marca}
    WORKING_DIRECTORY ${_pagina}
    DEPENDS ${_pagina_fuentes}
    COMMENT "Building the page into ${LUMBARO_PAGINA_DIST}"
    VERBATIM)
add_custom_target(pagina_dist ALL DEPENDS ${_pagina_marca})

if(LUMBARO_PRUEBAS)
    add_test(NAME pagina_formatos
             COMMAND ${LUMBARO_NPM_CON_NODE} test --silent
             WORKING_DIRECTORY ${_pagina})
    # The browser tests load the page built above, served with the program's content policy.
    add_test(NAME pagina_navegador
             COMMAND ${LUMBARO_NPM_CON_NODE} run --silent test:navegador
             WORKING_DIRECTORY ${_pagina})
    set_tests_properties(pagina_navegador PROPERTIES
        ENVIRONMENT "LUMBARO_PAGINA_DIST=${LUMBARO_PAGINA_DIST};VITE_ORIGEN=${LUMBARO_ORIGEN}"
        TIMEOUT 300)
endif()
