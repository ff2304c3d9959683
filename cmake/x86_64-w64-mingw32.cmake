# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers, run here under Wine.
#
#   cmake -S . -B build-windows --toolchain cmake/x86_64-w64-mingw32.cmake
#
# The -posix compilers: their C++ library has std::thread (on the winpthreads library,
# linked statically with the rest). GoogleTest is not packaged for the target:
# scripts/windows-check.sh builds it from the source package first and passes its install
# prefix in CMAKE_PREFIX_PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SPHERGEN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SPHERGEN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SPHERGEN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SPHERGEN_MINGW_PREFIX}-windres)

# Programs of the target (test discovery, ctest) run under Wine.
# Debian installs wine64 beside its libraries, with no command on PATH.
find_program(SPHERGEN_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(SPHERGEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SPHERGEN_WINE})
endif()

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${SPHERGEN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
