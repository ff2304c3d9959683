#!/usr/bin/env bash
# Instructions per atom line of the converter, as callgrind counts them: the difference of a
# run on 10^5 and a run on 10^4 atom lines (made from examples/PROTEIN.dat by make_atoms.py),
# divided by the 90,000 lines between them, so that the start and end of a run drop out.
# callgrind counts instructions, not time: the figure is the same from run to run whatever
# else the machine is doing, which is why speed changes are judged by it. The conversion
# runs on one thread (SPHERGEN_THREADS=1): the count of the work itself, without the
# threads' waiting, which callgrind would count as instructions too.
#
#   cmake --workflow --preset bench && bench/instructions.sh [BUILD_DIR]   # uses build-bench/
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
program="$build/sphergen"
[ -x "$program" ] || { echo "no converter at $program: build it first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is missing: apt-get install valgrind" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
refs() {  # the instruction count of one conversion of $1 atom lines
  local name="A${#1}"   # a short name: the last name part may hold eight characters
  python3 "$root/bench/make_atoms.py" "$root/examples/PROTEIN.dat" "$1" "$scratch/$name.dat"
  (cd "$scratch" && SPHERGEN_THREADS=1 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" "$name" \
     2>&1 >/dev/null | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
}
small="$(refs 10000)"
large="$(refs 100000)"
echo "instructions: $small at 10^4 lines, $large at 10^5 lines"
echo "per atom line: $(( (large - small) / 90000 ))"
