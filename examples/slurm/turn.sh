#!/bin/bash
# Renders a turn of a molecule on a Slurm cluster: the scene is written once here, an array
# job renders its frames in ranges (one task per range, render-frames.sbatch), and a job
# that waits for all of them joins the frames into a movie (join-frames.sbatch).
#
#   turn.sh NAME FRAMES TASKS [WIDTH HEIGHT [MOVIE]]
#   turn.sh caffeine 1000 50 1920 1080 caffeine.mp4
#
# Run it in the directory of NAME.dat, which every node must reach (a shared file system):
# the frames NAME-0001.png ... and the movie are written there. sphergen-scene, sphergen and
# ffmpeg are taken from PATH (SPHERGEN_SCENE names another sphergen-scene). Further sbatch
# options (a partition, an account, a time limit) go in SBATCH_OPTIONS. It prints the two
# jobs' ids, the array's first.
set -euo pipefail

if [ $# -lt 3 ] || [ $# -gt 6 ]; then
  echo "usage: turn.sh NAME FRAMES TASKS [WIDTH HEIGHT [MOVIE]]" >&2
  exit 2
fi
name=$1 frames=$2 tasks=$3 width=${4:-640} height=${5:-480}
movie=${6:-$(basename "$name").mp4}
scene=${SPHERGEN_SCENE:-sphergen-scene}
here=$(dirname "$(readlink -f "$0")")
if [ "$tasks" -gt "$frames" ]; then tasks=$frames; fi

# The scene (and NAME.inc, converted when it is missing or older than NAME.dat) is made
# before any task starts: the tasks only read it.
"$scene" --turn "$frames" --width "$width" --height "$height" "$name" >&2

export SPHERGEN_SCENE="$scene" SPHERGEN_NAME="$name" SPHERGEN_FRAMES="$frames"
export SPHERGEN_WIDTH="$width" SPHERGEN_HEIGHT="$height" SPHERGEN_MOVIE="$movie"
# shellcheck disable=SC2086
array=$(sbatch --parsable ${SBATCH_OPTIONS:-} --export=ALL --chdir="$PWD" \
  --array="0-$((tasks - 1))" --job-name=sphergen-frames "$here/render-frames.sbatch")
array=${array%%;*}
# shellcheck disable=SC2086
join=$(sbatch --parsable ${SBATCH_OPTIONS:-} --export=ALL --chdir="$PWD" \
  --dependency="afterok:$array" --job-name=sphergen-movie "$here/join-frames.sbatch")
echo "$array ${join%%;*}"
