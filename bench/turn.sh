#!/usr/bin/env bash
# Benchmark of a turn: a 64-frame turn of the bundled protein (examples/PROTEIN.dat, 22,194
# atoms) at 640 x 480, rendered
#   1. in one run (`sphergen-scene --turn 64 --render`: one POV-Ray run of 64 frames),
#   2. in 64 separate runs (`--frames k-k`: one POV-Ray run, with its start, a frame),
#   3. through examples/slurm/turn.sh on a one-node Slurm of its own
#      (tests/slurm/one_node_slurm.sh) with 1, 2 and 4 array tasks, from the submission to
#      the end of the join step.
# Each prints its wall time and frames a second; every frame of 2 and 3 is checked against
# the one of 1 byte for byte. The scene is written (and PROTEIN.inc converted) once before.
#
#   bench/turn.sh [BUILD_DIR]      (default build/)
#
# Needs povray, ffmpeg, and for 3 slurm-wlm and munge. Scratch files go to a directory
# under ${TMPDIR:-/var/tmp}, removed at the end.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
scene="$build/sphergen-scene"
frames=64 width=640 height=480

skip() { echo "Slurm not measured: $*"; exit 0; }
fail() { echo "FAILED: $*" >&2; exit 1; }
now() { date +%s.%N; }
report() {  # label start end
  python3 -c "import sys; w = float(sys.argv[3]) - float(sys.argv[2]); \
print(f'{sys.argv[1]}: {w:.1f} s wall, {$frames / w:.2f} frames a second')" "$@"
}
same_frames() {  # dir
  for i in $(seq "$frames"); do
    f=$(printf 'PROTEIN-%04d.png' "$i")
    cmp -s "$1/$f" "$scratch/one/$f" || fail "$1/$f differs from the one-run frame"
  done
}

scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/sphergen-turn.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prepare() {  # dir
  mkdir -p "$1" && cp "$root/examples/PROTEIN.dat" "$1/"
  (cd "$1" && "$scene" --turn "$frames" --width "$width" --height "$height" protein >/dev/null)
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
prepare "$scratch/one"
start=$(now)
(cd "$scratch/one" && "$scene" --turn "$frames" --render --width "$width" --height "$height" \
  protein >/dev/null) || fail "the one run failed"
report "one run of $frames frames" "$start" "$(now)"

prepare "$scratch/each"
start=$(now)
for i in $(seq "$frames"); do
  (cd "$scratch/each" && "$scene" --turn "$frames" --frames "$i-$i" --width "$width" \
    --height "$height" protein >/dev/null) || fail "the run of frame $i failed"
done
report "$frames runs of one frame" "$start" "$(now)"
same_frames "$scratch/each"

# The one-node Slurm: `work` is its directory, removed when it stops.
work_parent=$scratch
# shellcheck source=../tests/slurm/one_node_slurm.sh
. "$root/tests/slurm/one_node_slurm.sh"
trap 'stop; rm -rf "$work_parent"' EXIT
for tasks in 1 2 4; do
  dir="$scratch/slurm$tasks"
  prepare "$dir"
  start=$(now)
  (cd "$dir" && SPHERGEN_SCENE="$scene" SBATCH_OPTIONS="--output=$dir/%x-%A_%a.log" \
    "$root/examples/slurm/turn.sh" protein "$frames" "$tasks" "$width" "$height" protein.mp4 \
    >/dev/null 2>&1) || fail "turn.sh failed"
  while [ -n "$(squeue -h -o %i)" ]; do sleep 0.1; done
  report "Slurm array of $tasks task(s) and the join" "$start" "$(now)"
  same_frames "$dir"
  [ -f "$dir/protein.mp4" ] || fail "no movie from the join step"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
