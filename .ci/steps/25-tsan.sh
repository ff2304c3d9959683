#!/usr/bin/env bash
# The whole suite again under ThreadSanitizer: any report, in a test program or in a program
# that a test starts, stops that process at once with status 66, so the test fails.
set -euo pipefail
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
cmake --workflow --preset tsan
