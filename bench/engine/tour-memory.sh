#!/usr/bin/env bash
# Peak resident memory of the headless tour (scripts/tour.script, every frame finished), against the
# reference service on loopback:
#   bench/engine/tour-memory.sh [BUILD_DIR]      (default build/dev; build soravahoro, soravahoro-service,
#                                                 sh_assets and driver_floor first)
# Prints the peak resident set (GNU time), the wall time, the memory the app logged at each screen
# change and the tour's last `stats`, and the floor: the peak of a bare SDL window drawing one picture
# with the same GL driver, which no app on this machine goes below.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
work=$(mktemp -d -t soravahoro-tour.XXXXXX)
. scripts/loopback-service.sh
cleanup() {
  stop_reading_service
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
start_reading_service "$build" "$work"

status=0
SDL_VIDEODRIVER=offscreen /usr/bin/time -v -o "$work/time.txt" "$build/app/soravahoro" --headless \
  --host "$host" --data-dir "$work/data" --script scripts/tour.script --shots "$work/shots" \
  >"$work/replies.txt" 2>"$work/log.txt" || status=$?
grep -E "Maximum resident set size|Elapsed \(wall clock\)" "$work/time.txt" | sed 's/^[[:space:]]*//'
grep -E "\] screen [a-z_]+: gpu" "$work/log.txt" || true
grep -E '^ok \{"gpuBytes"' "$work/replies.txt" | tail -n 1
if [ -x "$build/bench/engine/driver_floor" ]; then
  floor=$(SDL_VIDEODRIVER=offscreen "$build/bench/engine/driver_floor" || true)
  echo "floor: $floor"
  tour_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  floor_kb=$(sed -n 's/.*peak resident \([0-9]*\) kB.*/\1/p' <<<"$floor")
  if [ -n "$tour_kb" ] && [ -n "$floor_kb" ]; then
    awk -v t="$tour_kb" -v f="$floor_kb" \
      'BEGIN { printf "above the floor: %.1f MB (the tour %.1f MB, the floor %.1f MB; MB of 1024 kB)\n", (t - f) / 1024, t / 1024, f / 1024 }'
  fi
fi
if [ "$status" -ne 0 ]; then
  echo "the tour failed ($status):" >&2
  grep -E "^error" "$work/replies.txt" >&2 || true
fi
exit "$status"
