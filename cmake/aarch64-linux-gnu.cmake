# Cross build for 64-bit ARM Linux with Debian's cross compiler, run under qemu-user.
#
#   cmake -S . -B build-aarch64 --toolchain cmake/aarch64-linux-gnu.cmake
#
# GoogleTest is not packaged for the target: scripts/aarch64-check.sh builds it from the
# source package first and passes its install prefix in CMAKE_PREFIX_PATH.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Programs of the target (test discovery, ctest) run under the user-mode emulator, which
# finds the target's loader and libraries in the cross sysroot.
set(SPHERGEN_TARGET_SYSROOT /usr/aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${SPHERGEN_TARGET_SYSROOT})

# Libraries and packages come from the sysroot and from the prefixes given on the command
# line (the cross-built GoogleTest); programs from the host.
list(APPEND CMAKE_FIND_ROOT_PATH ${SPHERGEN_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
