# Machine watch: the adapter helper program, and the extra libraries of the power and
# full-screen readers and of their tests.

# lumbaro-placas runs beside the program (in the build folder and where it is installed).
add_executable(lumbaro-placas
    ${CMAKE_SOURCE_DIR}/src/plataforma/linux/ayudante_placas/ayudante_placas.cpp
    ${CMAKE_SOURCE_DIR}/src/plataforma/linux/placas_json.cpp
    ${CMAKE_SOURCE_DIR}/src/plataforma/placas_json.cpp)
target_include_directories(lumbaro-placas PRIVATE ${CMAKE_SOURCE_DIR}/src)
pkg_check_modules(MAQUINA_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
target_compile_definitions(lumbaro-placas PRIVATE VK_NO_PROTOTYPES)
target_link_libraries(lumbaro-placas PRIVATE nlohmann_json::nlohmann_json PkgConfig::MAQUINA_GLIB ${CMAKE_DL_LIBS})
set_target_properties(lumbaro-placas PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMBARO_DIR_APP})
install(TARGETS lumbaro-placas RUNTIME DESTINATION ${LUMBARO_DIR_INSTALACION})

# The full-screen reader talks to the X server through xcb.
pkg_check_modules(MAQUINA_XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(lumbaro_linux PRIVATE PkgConfig::MAQUINA_XCB)
if(TARGET lumbaro)
    add_dependencies(lumbaro lumbaro-placas)
endif()

if(TARGET pruebas_linux)
    # The tests play the window manager and the login manager themselves.
    pkg_check_modules(MAQUINA_PRUEBAS REQUIRED IMPORTED_TARGET gio-unix-2.0 xcb)
    target_link_libraries(pruebas_linux PRIVATE PkgConfig::MAQUINA_PRUEBAS)
    add_dependencies(pruebas_linux lumbaro-placas)
endif()

# lumbaro-guardia: the worker's parent, holding its whole tree; beside the program like the
# adapter helper. Plain system calls only, so it costs little beside the worker.
add_executable(lumbaro-guardia ${CMAKE_SOURCE_DIR}/src/plataforma/linux/guardia/guardia.cpp
    ${CMAKE_SOURCE_DIR}/src/plataforma/linux/tabla_procesos.cpp)
target_include_directories(lumbaro-guardia PRIVATE ${CMAKE_SOURCE_DIR}/src)
set_target_properties(lumbaro-guardia PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMBARO_DIR_APP})
install(TARGETS lumbaro-guardia RUNTIME DESTINATION ${LUMBARO_DIR_INSTALACION})
foreach(_usa lumbaro pruebas_nucleo pruebas_linux)
    if(TARGET ${_usa})
        add_dependencies(${_usa} lumbaro-guardia)
    endif()
endforeach()
