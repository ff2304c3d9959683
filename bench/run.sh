#!/usr/bin/env bash
# Whole-file benchmark of the converter: time into a new and into an existing include file,
# against the large-request bound (cat of the data file, dd bs=1M of the include file's
# size) and the 512-byte bound (the same bytes by dd bs=512), peak memory, and Open Babel's
# POV-Ray output for the same protein; then what the writing thread costs and gives on 2, 4
# and all processors (bench/threads.py); then the targets on 2, 4 and all processors, new
# and existing include file, paired with a baseline build when --baseline names one
# (bench/targets.py). Prints the tables; with --update it also writes them into
# BENCHMARKS.md.
#
#   cmake --workflow --preset bench && bench/run.sh            # uses build-bench/
#   bench/run.sh BUILD_DIR [--sizes 4,6] [--runs N] [--pdb 4JSV.pdb] [--data DIR]
#                [--baseline OTHER_BUILD_DIR] [--update]
#
# The data files (10^4, 10^6 and 10^7 atom lines, about 50 bytes a line) and the include
# files (about 82 bytes a line, three times: the converter's and each bound's) go to a scratch
# directory under ${TMPDIR:-/var/tmp}, removed at the end; with --data DIR they go to DIR
# and are kept for later runs. The disk that they need is said before the run starts, and
# the run stops at once when the directory's file system has less free.
# Needs python3, cat, dd, sync and /usr/bin/time (Debian package time); Open Babel is measured when
# obabel is installed (Debian package openbabel), with 4JSV.pdb taken from Debian's
# python3-pdbfixer package (apt-get download) unless --pdb names it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build="$1"
  shift
fi
if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing: apt-get install time" >&2
  exit 1
fi

sizes="4,6,7"
data=""
baseline=""
update=0
passed=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; passed+=("$1" "$2"); shift 2 ;;
    --sizes=*) sizes="${1#--sizes=}"; passed+=("$1"); shift ;;
    --data) data="$2"; shift 2 ;;
    --data=*) data="${1#--data=}"; shift ;;
    --baseline) baseline="$2"; shift 2 ;;
    --baseline=*) baseline="${1#--baseline=}"; shift ;;
    --update) update=1; shift ;;
    *) passed+=("$1"); shift ;;
  esac
done

# Bytes a line: the data file's, its include file's and each bound's file of that size.
needed=$((2000000 * (50 + 82)))  # the threads' file and its include file
for exponent in ${sizes//,/ }; do
  needed=$((needed + 10 ** exponent * (50 + 82 + 82 + 82)))
  # bench/targets.py: an include file for each of its six commands at 10^6 and 10^7
  [ "$exponent" -ge 6 ] && needed=$((needed + 10 ** exponent * 6 * 82))
done
if [ -z "$data" ]; then
  data="$(mktemp -d "${TMPDIR:-/var/tmp}/sphergen-bench.XXXXXX")"
  trap 'rm -rf "$data"' EXIT
fi
mkdir -p "$data"
free=$(($(df -Pk "$data" | awk 'NR == 2 { print $4 }') * 1024))
echo "bench/run.sh: the files take up to $((needed / 1000000)) MB in $data ($((free / 1000000)) MB free)" >&2
if [ "$needed" -gt "$free" ]; then
  echo "bench/run.sh: not enough free disk there; name another directory with --data DIR" >&2
  exit 1
fi
[ "$update" -eq 1 ] || passed+=(--no-report)
python3 "$root/bench/wholefile.py" --build "$build" --data "$data" "${passed[@]}"
# Then the writing thread against one thread on 2, 4 and all processors (bench/threads.py).
threads_args=()
[ "$update" -eq 1 ] && threads_args+=(--update)
python3 "$root/bench/threads.py" --build "$build" --data "$data" "${threads_args[@]}"
# Then the targets, against the baseline build in the same run (bench/targets.py).
targets_args=()
[ "$update" -eq 1 ] && targets_args+=(--update)
[ -n "$baseline" ] && targets_args+=(--baseline "$baseline")
python3 "$root/bench/targets.py" --build "$build" --data "$data" --sizes "$sizes" "${targets_args[@]}"
