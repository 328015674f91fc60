#!/usr/bin/env bash
# Frame cost of every screen against one full-screen opaque picture, against the reference service on
# loopback:
#   bench/engine/screen-frames.sh [BUILD_DIR] [CORE] [ROUNDS]   (default build/release, core 2, 3 rounds;
#                                                              build screen_bench, soravahoro-service and
#                                                              sh_assets first)
# One core for everything (LP_NUM_THREADS=1: the GL driver's one rasteriser thread shares it with the
# main thread), so the process's CPU time is what a frame costs that core. Each measure is followed by
# the picture's, so each ratio compares figures taken moments apart; the table gives the medians of the
# rounds.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
core=${2:-2}
rounds=${3:-3}
work=$(mktemp -d -t soravahoro-frames.XXXXXX)
. scripts/loopback-service.sh
cleanup() {
  stop_reading_service
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
start_reading_service "$build" "$work"

for round in $(seq 1 "$rounds"); do
  SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=1 taskset -c "$core" "$build/bench/engine/screen_bench" \
    --host "$host" --assets "$build/assets" --data-dir "$work/data$round" \
    --script bench/engine/screen-frames.script >"$work/round$round.tsv" 2>"$work/log.txt" ||
    { status=$?; tail -n 20 "$work/log.txt" >&2; exit "$status"; }
done

python3 - "$work"/round*.tsv <<'EOF'
import statistics, sys
rounds = [[line.rstrip("\n").split("\t")[1:] for line in open(f) if line.startswith("row\t")]
          for f in sys.argv[1:]]
print(f"{'frames':34} {'drawn':>7} {'main ms':>8} {'p95':>7} {'all ms':>7} {'picture':>8} {'x':>6}"
      f" {'batches':>7} {'triangles':>9} {'pixels':>8} {'blended':>8}")
for i, row in enumerate(rounds[0]):
    cells = [r[i] for r in rounds if i < len(r)]
    med = lambda k: statistics.median(float(c[k]) for c in cells)
    ratio = statistics.median(float(c[5]) / float(c[6]) for c in cells if float(c[6]) > 0)
    print(f"{row[0]:34} {int(med(1)):3d}/{int(row[2]):<3d} {med(3):8.3f} {med(4):7.3f} {med(5):7.2f}"
          f" {med(6):8.2f} {ratio:5.2f}x {int(med(7)):7d} {int(med(8)):9d} {int(med(9)):8d} {int(med(10)):8d}")
print(f"(medians of {len(rounds)} rounds; main: the display thread's CPU time a frame; all: the process's,"
      " the GL driver's threads included; picture: one full-screen opaque picture's, right after; x: all"
      " against picture; batches, triangles and the target pixels covered (all, and blended) of the last frame)")
EOF
