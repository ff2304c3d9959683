#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS seconds (default 60) from the seed
# corpus in fuzz/corpus/NAME, on a copy of it, so that the repository's corpus stays small.
# A crash, a sanitizer finding or a broken property fails the run and leaves the input that
# did it in BUILD_DIR/artifacts/.
#
#   fuzz/run.sh [SECONDS] [BUILD_DIR]              (default: 60 build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=$(realpath -m "${2:-build-fuzz}")
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
mkdir -p "$build/artifacts"
status=0
for target in read_number numeric_field conversion object_line; do
  work=$build/corpus/$target
  rm -rf "$work"
  mkdir -p "$work"
  cp fuzz/corpus/$target/* "$work/"
  log=$build/$target.log
  rm -rf "$build/tmp"
  mkdir -p "$build/tmp"
  if TMPDIR=$build/tmp "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
       -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$work" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$target: $runs executions in ${seconds} s, no finding"
  else
    echo "fuzz_$target: FAILED"
    grep -a -E 'property broken|ERROR|SUMMARY|artifact' "$log" | head -20
    status=1
  fi
done
exit "$status"
