# Cross-compiling for 64-bit Windows with Debian's mingw-w64, tests run under Wine.
# The posix-threads compiler is named explicitly: the win32-threads one has no std::mutex or
# std::thread, and installing it switches the unsuffixed name.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-ranlib CACHE FILEPATH "")

# Libraries and headers only from the cross sysroot (and what the build makes itself): a stray
# /usr/include breaks the C library's limits.h.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the programs import only the system's own DLLs, so they run from any folder
# (and under Wine) without the compiler's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian installs the 64-bit loader here only; there is no wine64 on the PATH.
find_program(LUMBARO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(LUMBARO_WINE64 NAMES wine64 wine)
if(LUMBARO_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMBARO_WINE64})
endif()
