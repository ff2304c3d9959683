#!/bin/bash
# One task of the array that turn.sh submits: the task with id I of T renders the I-th of
# T ranges of about equal length of the turn's frames, in one POV-Ray run. A frame's bytes
# are the same whichever task, node or range renders it.
#SBATCH --ntasks=1
#SBATCH --output=sphergen-frames-%A_%a.log
set -euo pipefail

frames=$SPHERGEN_FRAMES
tasks=${SLURM_ARRAY_TASK_COUNT:-1}
task=${SLURM_ARRAY_TASK_ID:-0}
per=$(((frames + tasks - 1) / tasks))
first=$((task * per + 1))
last=$((first + per - 1))
if [ "$last" -gt "$frames" ]; then last=$frames; fi
if [ "$first" -gt "$frames" ]; then exit 0; fi
"${SPHERGEN_SCENE:-sphergen-scene}" --turn "$frames" --frames "$first-$last" \
  --width "$SPHERGEN_WIDTH" --height "$SPHERGEN_HEIGHT" "$SPHERGEN_NAME"
