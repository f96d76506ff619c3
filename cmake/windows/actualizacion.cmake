# The update facility on Windows: HTTP over WinHTTP, the signature check with libsodium built
# for mingw from Debian's source package (cmake/windows/sodio.sh), kept in the build folder.
set(LUMBARO_SODIO ${CMAKE_BINARY_DIR}/sodio)
file(MAKE_DIRECTORY ${LUMBARO_SODIO}/include)
add_custom_command(OUTPUT ${LUMBARO_SODIO}/lib/libsodium.a
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sodio.sh ${LUMBARO_SODIO}
    COMMENT "libsodium para Windows desde la fuente de Debian (unos minutos, una sola vez)"
    USES_TERMINAL)
add_custom_target(sodio_windows DEPENDS ${LUMBARO_SODIO}/lib/libsodium.a)
add_library(lumbaro_sodio INTERFACE)
target_include_directories(lumbaro_sodio SYSTEM INTERFACE ${LUMBARO_SODIO}/include)
target_compile_definitions(lumbaro_sodio INTERFACE SODIUM_STATIC)
target_link_libraries(lumbaro_sodio INTERFACE ${LUMBARO_SODIO}/lib/libsodium.a)
add_dependencies(lumbaro_sodio sodio_windows)

include(${CMAKE_SOURCE_DIR}/cmake/clave_actualizacion.cmake)
set(_fuente ${CMAKE_SOURCE_DIR}/src/actualizacion)
add_library(lumbaro_actualizacion STATIC ${_fuente}/actualizacion.cpp ${_fuente}/firma.cpp
    ${_fuente}/version.cpp ${_fuente}/windows/http_winhttp.cpp
    ${_fuente}/windows/instalar_windows.cpp)
target_include_directories(lumbaro_actualizacion
    PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generado
    PRIVATE ${CMAKE_BINARY_DIR}/generado/actualizacion)
# The core's JSON reader: the static library gives up only that object.
target_link_libraries(lumbaro_actualizacion PUBLIC nlohmann_json::nlohmann_json
    PRIVATE lumbaro_sodio winhttp shell32 lumbaro_nucleo lumbaro_windows_base)

if(LUMBARO_PRUEBAS)
    # Keys and signatures made by the real minisign on this machine before the tests run.
    find_program(MINISIGN minisign)
    set(_firmas ${CMAKE_BINARY_DIR}/firmas)
    add_test(NAME actualizacion_windows.firmar
        COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/firmas_prueba.sh ${MINISIGN} ${_firmas})
    set_tests_properties(actualizacion_windows.firmar PROPERTIES FIXTURES_SETUP firmas)

    file(GLOB _pruebas CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/actualizacion/windows/*.cpp)
    add_executable(pruebas_actualizacion_windows ${_pruebas})
    target_include_directories(pruebas_actualizacion_windows PRIVATE ${CMAKE_SOURCE_DIR}/tests
        ${CMAKE_BINARY_DIR}/generado/actualizacion)
    # The folder as the Windows side sees it: Wine maps the host's root to Z:.
    target_compile_definitions(pruebas_actualizacion_windows PRIVATE
        LUMBARO_DIR_FIRMAS="Z:${_firmas}")
    target_link_libraries(pruebas_actualizacion_windows PRIVATE lumbaro_actualizacion
        lumbaro_sodio GTest::gtest GTest::gtest_main ws2_32)
    lumbaro_pruebas_wine(pruebas_actualizacion_windows actualizacion_windows)
    get_property(_lista DIRECTORY PROPERTY TESTS)
    foreach(_t IN LISTS _lista)
        if(_t MATCHES "^actualizacion_windows\\." AND NOT _t STREQUAL "actualizacion_windows.firmar")
            set_property(TEST ${_t} APPEND PROPERTY FIXTURES_REQUIRED firmas)
        endif()
    endforeach()
endif()
