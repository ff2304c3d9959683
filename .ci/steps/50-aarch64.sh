#!/usr/bin/env bash
# The test suite on a second CPU (aarch64 under qemu-user), and the same include files as
# on x86-64, byte for byte.
set -euo pipefail
scripts/aarch64-check.sh build-aarch64
