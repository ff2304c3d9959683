#!/usr/bin/env bash
# Builds sphergen and its tests for 64-bit ARM with Debian's cross compiler, runs the test
# suite under qemu-user, and checks that the ARM build writes the same bytes as an x86-64
# build for every bundled molecule and data fixture (include file, console text, exit
# status).
#
# Both builds have the threaded schedule, as on this machine: the suite's equivalence tests
# run the inline and the threaded schedules against each other under qemu, so the hand-offs
# between the threads run on a weakly ordered CPU.
#
#   scripts/aarch64-check.sh [BUILD_ROOT]        (default: build-aarch64)
#
# Needs the packages of .ci/packages/hardening.txt (g++-aarch64-linux-gnu, qemu-user,
# googletest). Under BUILD_ROOT: gtest/ (GoogleTest built from /usr/src/googletest with
# the cross compiler), target/ (the ARM build), host/ (an x86-64 sphergen), compare/.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
root=$(realpath -m "${1:-build-aarch64}")
toolchain=$source_dir/cmake/aarch64-linux-gnu.cmake
sysroot=/usr/aarch64-linux-gnu
jobs=$(nproc)
mkdir -p "$root"

echo "--- GoogleTest for aarch64"
source scripts/cross-gtest.sh
cross_gtest "$root" "$toolchain" "$jobs"

echo "--- sphergen for aarch64"
qemu=$(command -v qemu-aarch64)
# The tests start the built programs (build/sphergen, ...) as programs of this machine. No
# binfmt handler runs ARM programs here, so after the build each ARM program PROGRAM moves
# to PROGRAM.aarch64 and PROGRAM becomes a script that starts it under qemu. Both are
# removed first, so that the build always links fresh programs.
for moved in "$root"/target/*.aarch64; do
  [ -e "$moved" ] && rm -f "$moved" "${moved%.aarch64}"
done
cmake -S . -B "$root/target" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPHERGEN_WERROR=ON \
  -DCMAKE_PREFIX_PATH="$root/gtest" >/dev/null
cmake --build "$root/target" -j "$jobs" >/dev/null
file -b "$root/target/sphergen" | grep -q 'ARM aarch64' || { echo "not an aarch64 binary"; exit 1; }
for program in "$root"/target/*; do
  [ -f "$program" ] && [ -x "$program" ] && file -b "$program" | grep -q 'ARM aarch64' || continue
  mv "$program" "$program.aarch64"
  # qemu by its full path: some tests run the programs with a PATH that lacks it. A static
  # program gets no -L: with it, qemu looks up absolute paths in the sysroot first, so that
  # "/" would list the sysroot's directory rather than the machine's.
  prefix="-L $sysroot"
  file -b "$program.aarch64" | grep -q 'statically linked' && prefix=""
  printf '#!/bin/sh\nexec %s %s "%s" "$@"\n' "$qemu" "$prefix" "$program.aarch64" >"$program"
  chmod +x "$program"
done

echo "--- the test suite under qemu-aarch64"
ctest --test-dir "$root/target" -j "$jobs" --output-on-failure

echo "--- sphergen for x86-64"
cmake -S . -B "$root/host" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/host" -j "$jobs" --target sphergen >/dev/null

echo "--- the same bytes on both CPUs"
source scripts/same-bytes.sh
run_sphergen() {
  if [ "$1" = aarch64 ]; then
    qemu-aarch64 -L "$sysroot" "$root/target/sphergen.aarch64" data
  else
    "$root/host/sphergen" data
  fi
}
same_bytes "$root/compare" x86-64 aarch64
