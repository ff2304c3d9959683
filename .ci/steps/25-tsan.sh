#!/usr/bin/env bash
# The whole suite again under ThreadSanitizer: any report, in a test program or in a program
# that a test starts, stops that process at once with status 66, so the test fails. The
# reports go to files as well as failing their test, because some tests capture standard
# error while the converter runs inside them (the fault walk): a report there would be lost
# with the captured text. The step prints every report and fails if there is any.
set -euo pipefail
reports=$PWD/build-tsan/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 log_path=$reports/report"
status=0
cmake --workflow --preset tsan || status=$?
for report in "$reports"/report.*; do
  [ -e "$report" ] || continue
  echo "--- ThreadSanitizer: $report"
  cat "$report"
  status=1
done
exit "$status"
