#!/usr/bin/env bash
# Builds and runs the exhaustive checks of the fast paths (see exhaustive_check.cpp).
#
#   tests/exhaustive/run.sh [BUILD_DIR] [fields | reader | all] [--threads N] [--from HEX --to HEX]
#
# BUILD_DIR defaults to build/ (the default preset's); it is configured if it is not yet.
# On eight threads of a shared 15-core machine the reader check took about 15 s (its rows
# included) and the fields check 7 to 22 minutes, as busy as the machine was. At most eight threads
# are used unless --threads says otherwise, so the machine's other users keep their cores.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ] && [ "$1" != fields ] && [ "$1" != reader ] && [ "$1" != all ]; then
  build="$1"
  shift
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPHERGEN_WERROR=ON >/dev/null
fi
cmake --build "$build" --target exhaustive_check -j 8
exec "$build/tests/exhaustive/exhaustive_check" "$@"
