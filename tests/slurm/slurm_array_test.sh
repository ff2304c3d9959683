#!/bin/bash
# examples/slurm/ on a real one-node Slurm: munged, slurmctld and slurmd are started here
# in a directory of their own (their configuration, key, sockets, ports, state and logs),
# the array job renders a short small turn in ranges, and every frame must equal the frame
# of a local run byte for byte; the join step's movie must hold every frame. The daemons
# are stopped at the end, whatever happens. Where Slurm cannot start (its programs missing,
# no way to run its daemons here) the test is skipped (status 77) with the reason.
#
#   slurm_array_test.sh SPHERGEN_SCENE_BINARY EXAMPLES_DIR MOLECULES_DIR
set -uo pipefail

scene=$1 examples=$2 molecules=$3
frames=4 tasks=2 width=64 height=48

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  for log in "$work"/*.log; do
    [ -f "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
  done
  exit 1
}

here=$(dirname "$(readlink -f "$0")")
# shellcheck source=one_node_slurm.sh
. "$here/one_node_slurm.sh"

# The turn on Slurm, in its own directory ...
mkdir "$work/cluster" "$work/local"
cp "$molecules/CAFFEINE.dat" "$work/cluster/"
cp "$molecules/CAFFEINE.dat" "$work/local/"
jobs=$(cd "$work/cluster" && SPHERGEN_SCENE="$scene" SBATCH_OPTIONS="--output=$work/job/%x-%A_%a.log" \
  "$examples/slurm/turn.sh" caffeine "$frames" "$tasks" "$width" "$height" caffeine.mp4) ||
  fail "turn.sh failed"
for _ in $(seq 300); do
  [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
  sleep 0.2
done
[ -z "$(squeue -h -o %i)" ] || fail "jobs $jobs did not end in 60 s"

# ... and on this machine, in one run.
(cd "$work/local" && "$scene" --turn "$frames" --render --width "$width" --height "$height" caffeine) \
  >/dev/null || fail "the local run failed"
for i in $(seq "$frames"); do
  frame=$(printf 'CAFFEINE-%04d.png' "$i")
  [ -f "$work/cluster/$frame" ] || fail "the array made no $frame ($(cat "$work"/job/*.log 2>/dev/null))"
  cmp -s "$work/cluster/$frame" "$work/local/$frame" || fail "$frame differs from the local run's"
done
count=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of csv=p=0 "$work/cluster/caffeine.mp4")
[ "$count" = "$frames" ] || fail "the movie holds '$count' frames, not $frames"
echo "jobs $jobs: $frames frames in $tasks ranges, each the local run's byte for byte, and the movie"
