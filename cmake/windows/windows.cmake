# The Windows build: the core and the Win32 layer cross-compiled with mingw-w64, tests run
# under Wine through CTest. Included by the top-level CMakeLists.txt instead of the Linux
# build when the toolchain file cadena-mingw.cmake is in use.
set(LUMBARO_DIR_WINDOWS ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
enable_testing()
find_package(Threads REQUIRED)

find_program(LUMBARO_PYTHON NAMES python3 REQUIRED)
include(${CMAKE_SOURCE_DIR}/cmake/node.cmake)
configure_file(${CMAKE_SOURCE_DIR}/src/plataforma/config_generada.hpp.in
    ${CMAKE_BINARY_DIR}/generado/config_generada.hpp @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/generado/vacio.cpp "")

# Unicode Win32 calls everywhere, Windows 10 as the oldest system.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# nlohmann/json from the system's headers, through a folder that holds nothing else: Debian's
# CMake package would put /usr/include itself on the cross compiler's path.
set(_json ${CMAKE_BINARY_DIR}/json/include)
file(MAKE_DIRECTORY ${_json})
file(CREATE_LINK /usr/include/nlohmann ${_json}/nlohmann SYMBOLIC)
add_library(lumbaro_json INTERFACE)
target_include_directories(lumbaro_json SYSTEM INTERFACE ${_json})
add_library(nlohmann_json::nlohmann_json ALIAS lumbaro_json)

# Wine runs the tests: its own prefix inside the build folder, no debug chatter, and no menu
# builder writing desktop entries and icons into the Linux user's home.
set(LUMBARO_PREFIJO_WINE ${CMAKE_BINARY_DIR}/wine CACHE INTERNAL "")
if(LUMBARO_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env WINEPREFIX=${LUMBARO_PREFIJO_WINE} WINEDEBUG=-all
            WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d ${LUMBARO_WINE64})
endif()

option(LUMBARO_PRUEBAS "Build the tests" ON)
if(LUMBARO_PRUEBAS)
    # GoogleTest from Debian's sources, built with this compiler.
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    foreach(_t gtest gtest_main gmock gmock_main)
        if(NOT TARGET GTest::${_t})
            add_library(GTest::${_t} ALIAS ${_t})
        endif()
    endforeach()
    include(${CMAKE_CURRENT_LIST_DIR}/pruebas_wine.cmake)
endif()

add_subdirectory(${CMAKE_SOURCE_DIR}/src/plataforma/windows ${CMAKE_BINARY_DIR}/plataforma)
# The portable core, the same sources as on Linux; the program is assembled here.
set(LUMBARO_SOLO_NUCLEO ON)
add_subdirectory(${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/nucleo)
include(${CMAKE_CURRENT_LIST_DIR}/actualizacion.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/firma.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/programa.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/instalador.cmake)
if(LUMBARO_PRUEBAS)
    add_subdirectory(${CMAKE_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/pruebas_windows)
endif()

# The core's tests against the recording fake of the desktop and the real Win32 system
# calls, under Wine. Left out: the files that set Linux's XDG variables to isolate the data
# folder or rely on POSIX permissions and user ids, and those that drive shell-script
# stand-in workers (the process layer and the supervisor run under Wine in the layer's tests
# and the end-to-end test instead).
if(LUMBARO_PRUEBAS)
    file(GLOB _prueba_fuentes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/plataforma/prueba/*.cpp)
    # The icon's promotion is the real one, read from this system's own settings.
    list(REMOVE_ITEM _prueba_fuentes ${CMAKE_SOURCE_DIR}/src/plataforma/prueba/icono_promovido.cpp)
    add_library(lumbaro_prueba_windows STATIC ${_prueba_fuentes})
    target_include_directories(lumbaro_prueba_windows PUBLIC ${CMAKE_SOURCE_DIR}/src
        ${CMAKE_BINARY_DIR}/generado)
    target_link_libraries(lumbaro_prueba_windows PUBLIC lumbaro_windows_base)

    file(GLOB _nucleo_pruebas CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/nucleo/*.cpp)
    foreach(_fuera ajustes archivos arranque datos migracion proceso trabajador
            trabajador_incluido)
        list(REMOVE_ITEM _nucleo_pruebas ${CMAKE_SOURCE_DIR}/tests/nucleo/${_fuera}_test.cpp)
    endforeach()
    add_executable(pruebas_nucleo_windows ${_nucleo_pruebas})
    target_include_directories(pruebas_nucleo_windows PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(pruebas_nucleo_windows PRIVATE lumbaro_nucleo lumbaro_prueba_windows
        GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(pruebas_nucleo_windows PRIVATE
        LUMBARO_DIR_FUENTE="Z:${CMAKE_SOURCE_DIR}" LUMBARO_DIR_BUILD="Z:${CMAKE_BINARY_DIR}")
    lumbaro_pruebas_wine(pruebas_nucleo_windows nucleo_windows)
endif()
if(LUMBARO_PRUEBAS)
    # These drive a POSIX shell script as the worker or make a symbolic link; neither exists
    # under Wine. They run in the Linux build.
    foreach(_t Bucle.AbreElEnlaceDelAltaUnaVezPorDireccion
            Bucle.TrasEmpezarLaSalidaDejaLaBandejaEnPaz
            Bucle.UnEnlaceDelAltaQueNoEsWebNoSeAbre
            Comandos.AbrirAltaNoAbreUnEnlaceQueNoEsWeb
            Comandos.MiniaturaSoloUnArchivoComunChicoSinEnlacesNiSalidas
            FotoArmada.UnEstadoOAjustesAnidadosSinFinSonNulosYLaFotoSeArma
            FotoArmada.AjustesQueSonUnEnlaceSeLeenAtraves
            Comandos.AbrirAltaAbreElEnlaceDelTrabajadorTalCual
            Comandos.DesconectarParaAlTrabajadorYBorraSusCredenciales
            Comandos.MiniaturaSoloDentroDeTrabajo
            PasoCondiciones.PortatilQueSeDesenchufaMientrasTrabaja
            PasoCondiciones.LaPausaDelUsuarioPermiteDormirYReanudarLoImpide
            PasoCondiciones.SinHabilitarNoSeMantieneDespierta
            FotoArmada.ElEstadoCuentaSoloConElPidDelTrabajador
            FotoArmada.DosFotosDeLasMismasFuentesSonIgualesYUnCambioHondoSeVe
            SalidaPorSenal.UnaSenalTomaLaSalidaYOtraDuranteLaSalidaNoEmpiezaOtra
            SalidaDoble.LaSegundaPeticionSeSumaALaSalidaEnCurso
            SalidaDoble.ElParoDeLaSalidaEsperaAlParoEnCurso
            Comandos.DesconectarNoDetieneElHiloPrincipalYLaBandejaLoDice
            Bucle.UnTrabajadorQueAlternaDireccionesAbreCadaUnaUnaVez)
        set_tests_properties(nucleo_windows.${_t} PROPERTIES DISABLED TRUE)
    endforeach()
endif()
