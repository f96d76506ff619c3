# Checked builds, each in a build folder of its own (scripts/sanitizar.sh, scripts/fuzz.sh):
#   LUMBARO_SANITIZAR=direccion  AddressSanitizer + UndefinedBehaviorSanitizer
#   LUMBARO_SANITIZAR=hilos      ThreadSanitizer
#   LUMBARO_FUZZ=ON              the libFuzzer targets of tests/fuzz (clang 16 or later)
# The flags apply to every target of the build, so the core, the platform layer and the tests
# are all instrumented; system libraries (GLib, GTK, WebKit) are not.
set(LUMBARO_SANITIZAR "" CACHE STRING "Sanitizers for a checked build: direccion, hilos or empty")
option(LUMBARO_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(LUMBARO_SANITIZAR STREQUAL "direccion")
    set(_sanitizar -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(LUMBARO_SANITIZAR STREQUAL "hilos")
    set(_sanitizar -fsanitize=thread)
elseif(LUMBARO_SANITIZAR)
    message(FATAL_ERROR "LUMBARO_SANITIZAR: direccion, hilos or empty, not ${LUMBARO_SANITIZAR}")
endif()

if(LUMBARO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "LUMBARO_FUZZ needs clang (CXX=clang++-16)")
    endif()
    if(LUMBARO_SANITIZAR)
        message(FATAL_ERROR "LUMBARO_FUZZ brings its own sanitizers; leave LUMBARO_SANITIZAR empty")
    endif()
    set(_sanitizar -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    # Coverage for the fuzzer in every object; only the targets link its main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(_sanitizar)
    add_compile_options(${_sanitizar} -fno-omit-frame-pointer)
    add_link_options(${_sanitizar})
endif()

# libstdc++ 12 offers std::expected only when the compiler announces C++20 concepts at
# 202002; clang 16 implements what <expected> uses but still announces 201907.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 17)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined>)
endif()
