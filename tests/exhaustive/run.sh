#!/usr/bin/env bash
# Builds and runs the exhaustive checks of the fast paths (see exhaustive_check.cpp).
#
#   tests/exhaustive/run.sh [BUILD_DIR] [fields | reader | all] [--threads N] [--from HEX --to HEX]
#
# BUILD_DIR defaults to build/ (the default preset's); it is configured if it is not yet. Both
# checks together take several minutes on eight threads; the machine's other users keep
# their cores, since at most eight threads are used unless --threads says otherwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ] && [ "$1" != fields ] && [ "$1" != reader ] && [ "$1" != all ]; then
  build="$1"
  shift
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target exhaustive_check -j 8
exec "$build/tests/exhaustive/exhaustive_check" "$@"
