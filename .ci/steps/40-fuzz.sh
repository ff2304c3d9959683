#!/usr/bin/env bash
# Each fuzz target for about a minute: readNumber, the numeric field, whole conversions,
# whole imports.
set -euo pipefail
fuzz/run.sh 60 build-fuzz
