#!/usr/bin/env bash
# Whole-file benchmark of the converter: time against the 512-byte I/O bound, peak memory,
# and Open Babel's POV-Ray output for the same protein. Writes the table into BENCHMARKS.md.
#
#   cmake --workflow --preset bench && bench/run.sh            # uses build-bench/
#   bench/run.sh BUILD_DIR [--sizes 4,6] [--runs N] [--pdb 4JSV.pdb] [--no-report]
#
# The data files (10^4, 10^6 and 10^7 atom lines, about 0.5 GB for the largest, and the
# include files, about 0.8 GB) go to BUILD_DIR/bench-data and are reused by later runs.
# Needs python3, dd and /usr/bin/time (Debian package time); Open Babel is measured when
# obabel is installed (Debian package openbabel), with 4JSV.pdb taken from Debian's
# python3-pdbfixer package (apt-get download) unless --pdb names it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
[ $# -gt 0 ] && shift
if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing: apt-get install time" >&2
  exit 1
fi
exec python3 "$root/bench/wholefile.py" --build "$build" "$@"
