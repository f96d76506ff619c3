# The update facility: its own library, linked by the program only to build its
# configuration at start-up, and its tests.

include(${CMAKE_SOURCE_DIR}/cmake/clave_actualizacion.cmake)

pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl>=7.85)
pkg_check_modules(SODIO REQUIRED IMPORTED_TARGET libsodium)

file(GLOB _actualizacion CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/actualizacion/*.cpp)
add_library(lumbaro_actualizacion STATIC ${_actualizacion})
target_include_directories(lumbaro_actualizacion
    PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generado
    PRIVATE ${CMAKE_BINARY_DIR}/generado/actualizacion)
# The core's JSON reader: the static library gives up only that object.
target_link_libraries(lumbaro_actualizacion
    PUBLIC nlohmann_json::nlohmann_json
    PRIVATE PkgConfig::CURL PkgConfig::SODIO lumbaro_nucleo)

# The program keeps the configuration; it never calls the check.
if(TARGET lumbaro)
    target_link_libraries(lumbaro PRIVATE lumbaro_actualizacion)
endif()

if(LUMBARO_PRUEBAS)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    find_program(MINISIGN minisign REQUIRED)
    file(GLOB _pruebas_actualizacion CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/tests/actualizacion/*.cpp)
    add_executable(pruebas_actualizacion ${_pruebas_actualizacion})
    target_link_libraries(pruebas_actualizacion PRIVATE lumbaro_actualizacion
        PkgConfig::HTTPLIB PkgConfig::SODIO PkgConfig::CURL GTest::gtest GTest::gtest_main
        Threads::Threads)
    target_include_directories(pruebas_actualizacion PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(pruebas_actualizacion PRIVATE
        LUMBARO_DIR_FUENTE="${CMAKE_SOURCE_DIR}" LUMBARO_DIR_BUILD="${CMAKE_BINARY_DIR}"
        LUMBARO_MINISIGN="${MINISIGN}")
    gtest_discover_tests(pruebas_actualizacion TEST_PREFIX "actualizacion."
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30)

    add_test(NAME actualizacion.nadie_llama_la_consulta
        COMMAND ${CMAKE_COMMAND} -DRAIZ=${CMAKE_SOURCE_DIR}
            -P ${CMAKE_SOURCE_DIR}/tests/actualizacion/nadie_llama.cmake)
endif()
