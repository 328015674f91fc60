#!/usr/bin/env bash
# The browser build's clips: every SRC_DIR/NAME.flv becomes DEST_DIR/NAME.mp4 (H.264 and AAC, at most
# 1280 x 720, its index at the front so it plays while it loads), which every phone's browser plays; the
# app asks for the same clip names as on a phone. Clips already converted and not older than their
# source are left alone. No SRC_DIR (or an empty one): nothing to do.
#
#   scripts/web-clips.sh SRC_DIR DEST_DIR
set -euo pipefail
src=${1:-}
dest=${2:?usage: web-clips.sh SRC_DIR DEST_DIR}
[ -n "$src" ] || exit 0
[ -d "$src" ] || { echo "web-clips: no folder $src" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "web-clips: ffmpeg is missing (scripts/deps.sh --web)" >&2; exit 1; }
mkdir -p "$dest"
shopt -s nullglob
for clip in "$src"/*.flv; do
  name=$(basename "$clip" .flv)
  out="$dest/$name.mp4"
  [ -f "$out" ] && [ ! "$clip" -nt "$out" ] && continue
  tmp="$dest/.$name.mp4.part"
  if ! ffmpeg -nostdin -y -loglevel error -i "$clip" \
      -vf "scale='min(1280,iw)':'min(720,ih)':force_original_aspect_ratio=decrease,scale=trunc(iw/2)*2:trunc(ih/2)*2" \
      -c:v libx264 -profile:v baseline -pix_fmt yuv420p -c:a aac -b:a 128k -movflags +faststart -f mp4 "$tmp"; then
    rm -f "$tmp"
    echo "web-clips: cannot convert $clip" >&2
    exit 1
  fi
  mv -f "$tmp" "$out"
done
