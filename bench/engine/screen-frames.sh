#!/usr/bin/env bash
# Frame cost of every screen against one full-screen opaque picture, in one run, against the reference
# service on loopback:
#   bench/engine/screen-frames.sh [BUILD_DIR] [CORE]   (default build/release and core 2; build
#                                                      screen_bench, soravahoro-service and sh_assets)
# One core for everything (LP_NUM_THREADS=1: the GL driver's one rasteriser thread shares it with the
# main thread), so the process's CPU time is what a frame costs that core.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
core=${2:-2}
work=$(mktemp -d -t soravahoro-frames.XXXXXX)
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$build/service/soravahoro-service" --port 0 --db "$work/service.db" --quiet >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 1 100); do
  grep -q "listening on" "$work/service.log" && break
  sleep 0.05
done
host=$(sed -n 's/^listening on //p' "$work/service.log" | head -n 1)
[ -n "$host" ] || { echo "the reading service did not start" >&2; cat "$work/service.log" >&2; exit 1; }

SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=1 taskset -c "$core" "$build/bench/engine/screen_bench" \
  --host "$host" --assets "$build/assets" --data-dir "$work/data" --script bench/engine/screen-frames.script \
  2>"$work/log.txt" || { status=$?; tail -n 20 "$work/log.txt" >&2; exit "$status"; }
