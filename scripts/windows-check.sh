#!/usr/bin/env bash
# Builds sphergen, sphergen-scene and sphergen-import for 64-bit Windows with Debian's
# MinGW-w64 compilers, runs under Wine the unit tests of the Windows build and the
# end-to-end tests of a Linux build against the Windows programs, and checks that the
# Windows build writes the same bytes as the Linux build for every bundled molecule and
# data fixture (include file, console text, exit status) and for the real structure files
# of the importer's tests (every data file, the console line, the exit status).
#
#   scripts/windows-check.sh [BUILD_ROOT]        (default: build-windows)
#
# Needs the packages of .ci/packages/windows.txt (g++-mingw-w64-x86-64-posix, wine64,
# googletest, libz-mingw-w64-dev) and those of the Linux importer (.ci/packages/import.txt);
# Open Babel for Windows comes from scripts/cross-openbabel.sh, built once and kept. Under BUILD_ROOT: gtest/ (GoogleTest built from /usr/src/googletest with the
# cross compiler), target/ (the Windows build), host/ (the Linux build with its end-to-end
# tests), compare/, and wine/, the Wine prefix: made fresh on every run, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
root=$(realpath -m "${1:-build-windows}")
toolchain=$source_dir/cmake/x86_64-w64-mingw32.cmake
jobs=$(nproc)
mkdir -p "$root"

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "wine64 is not installed (Debian's package wine64)"; exit 1; }
export WINEPREFIX=$root/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One Wine server for the whole check, and Wine's own background programs started now, on
# no descriptor of a test: started by a program under test, they would hold its standard
# output open for seconds after it ends. The prefix is made here too (its first start
# writes lines of its own).
wineserver=$(dirname "$wine")/wineserver
command -v wineserver >/dev/null && wineserver=$(command -v wineserver)
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true

echo "--- GoogleTest for Windows"
source scripts/cross-gtest.sh
cross_gtest "$root" "$toolchain" "$jobs"

echo "--- Open Babel for Windows"
import_prefix=$(SPHERGEN_JOBS=$jobs scripts/cross-openbabel.sh)
echo "in $import_prefix (its first build took $(cat "$import_prefix/done"))"

echo "--- sphergen for Windows"
cmake -S . -B "$root/target" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPHERGEN_WERROR=ON \
  -DCMAKE_PREFIX_PATH="$root/gtest" -DSPHERGEN_WINDOWS_IMPORT_PREFIX="$import_prefix" >/dev/null
cmake --build "$root/target" -j "$jobs" >/dev/null
for program in sphergen sphergen-scene sphergen-import; do
  file -b "$root/target/$program.exe" | grep -q 'PE32+ executable.*x86-64' ||
    { echo "$program.exe is not a 64-bit Windows program"; exit 1; }
  # Static: nothing but the system's own DLLs (its C library, and the API set of
  # WaitOnAddress, which Windows has from 8 on; SHELL32 for CommandLineToArgvW).
  if x86_64-w64-mingw32-objdump -p "$root/target/$program.exe" | grep 'DLL Name' |
    grep -viq 'KERNEL32\.dll\|msvcrt\.dll\|SHELL32\.dll\|api-ms-win-core-synch-l1-2-0\.dll'; then
    echo "$program.exe needs DLLs beyond the system's own"
    exit 1
  fi
done

echo "--- the unit tests under Wine"
# A test that fails is run once more: now and then one of the many Wine processes started
# side by side ends at once without a word (seen: 0.01 s, no output, passing on every run
# after it). A test that fails twice fails the check; one that needed the second run is
# named below.
ctest --test-dir "$root/target" -j "$jobs" --output-on-failure --repeat until-pass:2 \
  >"$root/unit.log" || { cat "$root/unit.log"; exit 1; }
grep -E 'tests passed|\(Skipped\)' "$root/unit.log"
grep -E '\*\*\*Failed' "$root/unit.log" | sed 's/^/passed on its second run: /' || true

echo "--- sphergen for Linux, with its end-to-end tests"
cmake -S . -B "$root/host" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/host" -j "$jobs" --target sphergen e2e_tests sphergen-import import_tests >/dev/null

echo "--- the end-to-end tests under Wine"
# The end-to-end tests start the program under test as a program of this machine: a script
# that starts the Windows one under Wine.
runner=$root/sphergen-under-wine
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine" "$root/target/sphergen.exe" >"$runner"
chmod +x "$runner"
status=0
SPHERGEN_UNDER_TEST=$runner SPHERGEN_UNDER_TEST_SYSTEM=windows \
  "$root/host/tests/e2e_tests" --gtest_brief=1 >"$root/e2e.log" 2>&1 || status=$?
grep -v 'Skipped$\|only Linux can run this\|^Running main' "$root/e2e.log" || true
[ "$status" -eq 0 ] || { echo "end-to-end tests failed under Wine"; exit 1; }
echo "skipped, as only Linux can run them: $(grep -c 'only Linux can run this: ' "$root/e2e.log" || true)"
grep -o 'only Linux can run this: .*' "$root/e2e.log" | sort | uniq -c || true

echo "--- the importer's end-to-end tests under Wine"
# The converter and the scene tool that some of them run beside the importer stay the
# Linux build's: those are tested above.
import_runner=$root/sphergen-import-under-wine
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine" "$root/target/sphergen-import.exe" >"$import_runner"
chmod +x "$import_runner"
status=0
SPHERGEN_IMPORT_UNDER_TEST=$import_runner SPHERGEN_UNDER_TEST_SYSTEM=windows \
  "$root/host/tests/import_tests" --gtest_brief=1 >"$root/import-e2e.log" 2>&1 || status=$?
grep -v 'Skipped$\|only Linux can run this\|^Running main' "$root/import-e2e.log" || true
[ "$status" -eq 0 ] || { echo "the importer's end-to-end tests failed under Wine"; exit 1; }
echo "skipped, as only Linux can run them: $(grep -c 'only Linux can run this: ' "$root/import-e2e.log" || true)"
grep -o 'only Linux can run this: .*' "$root/import-e2e.log" | sort | uniq -c || true

echo "--- the same bytes on both systems"
source scripts/same-bytes.sh
run_sphergen() {
  if [ "$1" = Windows ]; then
    "$wine" "$root/target/sphergen.exe" data
  else
    "$root/host/sphergen" data
  fi
}
same_bytes "$root/compare" Linux Windows

echo "--- the same data files on both systems"
status=0
python3 scripts/same-import-bytes.py "$root/compare-import" .ci/packages/structures.txt \
  Linux "$root/host/sphergen-import" Windows "$import_runner" || status=$?
# 77: none of the packages of structure files is installed (.ci/packages/structures.txt).
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit 1
