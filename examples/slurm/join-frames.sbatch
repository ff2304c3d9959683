#!/bin/bash
# The last step of turn.sh: once every range is rendered, ffmpeg joins the frames
# NAME-0001.png ... into the movie (H.264 in 4:2:0, an odd side padded to even).
#SBATCH --ntasks=1
#SBATCH --output=sphergen-movie-%j.log
set -euo pipefail

base=$(basename "$SPHERGEN_NAME" | tr '[:lower:]' '[:upper:]')
dir=$(dirname "$SPHERGEN_NAME")
ffmpeg -nostdin -hide_banner -loglevel error -y -framerate "${SPHERGEN_FPS:-25}" \
  -i "$dir/$base-%04d.png" -frames:v "$SPHERGEN_FRAMES" -c:v libx264 -pix_fmt yuv420p \
  -vf 'pad=ceil(iw/2)*2:ceil(ih/2)*2' "$SPHERGEN_MOVIE"
echo "Wrote $SPHERGEN_MOVIE ($SPHERGEN_FRAMES frames)"
