# Sourced by the cross checks (aarch64-check.sh, windows-check.sh): GoogleTest built from
# Debian's sources for the target's toolchain and installed under ROOT/gtest, once: a later
# check finds it there.
#
#   cross_gtest ROOT TOOLCHAIN JOBS
cross_gtest() {
  local root=$1 toolchain=$2 jobs=$3
  [ -f "$root/gtest/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  cmake -S /usr/src/googletest -B "$root/gtest-build" --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$root/gtest" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$root/gtest-build" -j "$jobs" >/dev/null
  cmake --install "$root/gtest-build" >/dev/null
}
