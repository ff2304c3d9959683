#!/usr/bin/env bash
# The Windows build: its unit tests and the end-to-end tests under Wine, the same bytes as
# the Linux build for every bundled molecule and fixture and for the importer's real
# structure files, and the release zip. Open Babel for Windows is built by the check on a
# fresh machine (scripts/cross-openbabel.sh: about 2 minutes on 2 cores) and kept in
# /var/cache/sphergen for the runs after it; the release's configuration finds it there.
set -euo pipefail
scripts/windows-check.sh build-windows
cmake --workflow --preset windows
