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
for target in read_number numeric_field conversion object_line import; do
  # fuzz_import is built where the importer's libraries (gemmi, Open Babel) are found.
  if [ ! -x "$build/fuzz_$target" ]; then
    echo "fuzz_$target: not built (see cmake's warning), skipped"
    continue
  fi
  work=$build/corpus/$target
  rm -rf "$work"
  mkdir -p "$work"
  cp fuzz/corpus/$target/* "$work/"
  log=$build/$target.log
  rm -rf "$build/tmp"
  mkdir -p "$build/tmp"
  # Open Babel's readers reserve room for the count of atoms a file states (a MOL2 count of
  # 888888888 asks for 4.7 GB), which sanitized code cannot meet with std::bad_alloc as
  # the program does ("out of memory", status 1): the importer is fuzzed in a child process
  # whose running out of memory is passed over. Crashes, sanitizer findings and broken
  # properties still fail the run.
  extra=()
  if [ "$target" = import ]; then extra=(-fork=1 -ignore_ooms=1); fi
  if TMPDIR=$build/tmp "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
       "${extra[@]}" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$work" \
       >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    # A run in a child process tells its executions on its progress lines ("#11949: cov:").
    [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
    ooms=$(sed -n 's/.*oom\/timeout\/crash: \([0-9]*\)\/.*/\1/p' "$log" | tail -1)
    note=""
    if [ -n "$ooms" ] && [ "$ooms" != 0 ]; then note=" ($ooms inputs out of memory in Open Babel)"; fi
    echo "fuzz_$target: $runs executions in ${seconds} s, no finding$note"
  else
    echo "fuzz_$target: FAILED"
    grep -a -E 'property broken|ERROR|SUMMARY|artifact' "$log" | head -20
    status=1
  fi
done
exit "$status"
