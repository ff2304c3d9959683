#!/usr/bin/env bash
# The Windows build: its unit tests and the end-to-end tests under Wine, the same bytes as
# the Linux build for every bundled molecule and fixture, and the release zip.
set -euo pipefail
scripts/windows-check.sh build-windows
cmake --workflow --preset windows
