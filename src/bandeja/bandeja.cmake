# Tray: PNG decoding for the core, the built-in pictures compiled in, and the tray's test
# helpers.

pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
target_link_libraries(lumbaro_nucleo PUBLIC PkgConfig::SPNG)

# The three pictures become byte arrays in a generated source. It is written at configure
# time (only when its text changes); editing a PNG re-runs the configure step.
set(_imagenes_bandeja normal pausa atencion)
set(_fuente_imagenes "// Generated from src/bandeja/imagenes/*.png; do not edit.\n")
string(APPEND _fuente_imagenes "#include \"bandeja/imagenes.hpp\"\n\nnamespace lumbaro::imagenes {\n")
foreach(_nombre IN LISTS _imagenes_bandeja)
    set(_png ${CMAKE_SOURCE_DIR}/src/bandeja/imagenes/${_nombre}.png)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_png})
    file(READ ${_png} _hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
        _bytes "${_bytes}")
    string(APPEND _fuente_imagenes
        "extern const std::uint8_t ${_nombre}[] = {\n    ${_bytes}\n};\n"
        "extern const std::size_t ${_nombre}Tamano = sizeof(${_nombre});\n")
endforeach()
string(APPEND _fuente_imagenes "}  // namespace lumbaro::imagenes\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generado/bandeja_imagenes.cpp
    CONTENT "${_fuente_imagenes}" @ONLY)
target_sources(lumbaro_nucleo PRIVATE ${CMAKE_BINARY_DIR}/generado/bandeja_imagenes.cpp)

# The contact sheet of every tray picture (scripts/hoja_bandeja.sh); built on request only.
add_executable(hoja_bandeja EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/scripts/hoja_bandeja.cpp)
target_link_libraries(hoja_bandeja PRIVATE lumbaro_nucleo lumbaro_prueba)

if(TARGET pruebas_linux)
    # The tray tests play the desktop's watcher and host on the session bus.
    pkg_check_modules(GIO_PRUEBAS_BANDEJA REQUIRED IMPORTED_TARGET gio-2.0)
    target_link_libraries(pruebas_linux PRIVATE PkgConfig::GIO_PRUEBAS_BANDEJA)
    # Tries to create the icon in an environment without a session bus.
    add_executable(ayudante_bandeja_sin_bus ${CMAKE_SOURCE_DIR}/tests/ayudantes/bandeja/sin_bus.cpp)
    target_link_libraries(ayudante_bandeja_sin_bus PRIVATE lumbaro_nucleo lumbaro_linux)
    set_target_properties(ayudante_bandeja_sin_bus PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ayudantes)
    add_dependencies(pruebas_linux ayudante_bandeja_sin_bus)
endif()
