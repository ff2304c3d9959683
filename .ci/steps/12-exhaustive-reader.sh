#!/usr/bin/env bash
# The exhaustive check of the field reader's shortcut against the integer path, over every
# plain field of up to eight characters (about 10 to 25 s on eight threads); the fields
# check over all 2^32 singles takes too long for CI and is run by hand (tests/exhaustive/).
set -euo pipefail
tests/exhaustive/run.sh build reader
