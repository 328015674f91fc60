#!/usr/bin/env bash
# Every performance goal in one run, each figure beside its limit measured in the same run:
#   bench/goals.sh [BUILD_DIR] [ROUNDS]   (default build/release, 3 rounds; builds what it needs)
# The engine's figures (bench/engine: the frames of every screen, memory over the tour, time to the
# first frame) and then the service's beside its Beast limit (bench/service/limit.sh), back to back on
# the same pinned cores, then one table of goals. The full output of each part goes to
# $GOALS_OUT (default: a new folder under /tmp), named in the last lines.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rounds=${2:-3}
out=${GOALS_OUT:-$(mktemp -d -t soravahoro-goals.XXXXXX)}
mkdir -p "$out"
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
cores=$(nproc)
# The last two cores: the engine's benches take one, the start-up bench both; the service bench pins
# its servers, wrk and PostgreSQL to the last six itself.
one=$((cores > 2 ? cores - 2 : 0))
two="$one,$((cores > 2 ? cores - 1 : 0))"

preset=${build##*/}
if [ -f CMakePresets.json ] && grep -q "\"name\": \"$preset\"" CMakePresets.json; then
  [ -f "$build/build.ninja" ] || cmake --preset "$preset" >/dev/null
  cmake --build "$build" --target soravahoro soravahoro-service sh_assets screen_bench minimal_screen \
    driver_floor service_beast_limit >/dev/null
fi

echo "frames   ($(date -u +%H:%M) UTC) bench/engine/screen-frames.sh $build $one $rounds"
bench/engine/screen-frames.sh "$build" "$one" "$rounds" | tee "$out/frames.txt"
echo "memory   ($(date -u +%H:%M) UTC) bench/engine/tour-memory.sh $build"
bench/engine/tour-memory.sh "$build" | tee "$out/memory.txt"
echo "start-up ($(date -u +%H:%M) UTC) bench/engine/startup.sh $build 9 $two"
bench/engine/startup.sh "$build" 9 "$two" | tee "$out/startup.txt"
echo "service  ($(date -u +%H:%M) UTC) bench/service/limit.sh … 3 $rounds"
bench/service/limit.sh "$build/service/soravahoro-service" "$build/bench/service/service_beast_limit" 3 \
  "$rounds" | tee "$out/service.txt"

echo
echo "goals, one run ending $(date -u '+%Y-%m-%d %H:%M') UTC at $(git rev-parse --short HEAD 2>/dev/null || echo '?'),"
echo "load average $load_at_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end:"
status=0
python3 - "$out" <<'PY' || status=$?
import re, sys
out = sys.argv[1]
read = lambda name: open(f"{out}/{name}").read()
rows = []
def goal(what, figure, limit, target, met):
    rows.append((what, figure, limit, target, "met" if met else "NOT met"))

frames = {}
for line in read("frames.txt").splitlines():
    cells = line.split()
    if len(cells) >= 7 and re.fullmatch(r"\d+/\d+", cells[1]):
        frames[cells[0]] = cells
if "night-sky" in frames:
    c = frames["night-sky"]
    x = float(c[6].rstrip("x"))
    goal("the animated night sky, process CPU a frame", f"{float(c[4]):.2f} ms, {x:.2f}x",
         f"one full-screen picture, {float(c[5]):.2f} ms", "<= 2x", x <= 2.0)
if frames:
    name, c = max(frames.items(), key=lambda kv: float(kv[1][2]))
    goal("main thread a frame, every screen idle or moving (worst median)", f"{float(c[2]):.3f} ms ({name})",
         "-", "<= 0.8 ms", float(c[2]) <= 0.8)
m = re.search(r"above the floor: ([\d.]+) MB \(the tour ([\d.]+) MB, the floor ([\d.]+) MB", read("memory.txt"))
if m:
    goal("the tour's peak resident set above the GL driver's floor", f"{m[1]} MB (tour {m[2]} MB)",
         f"driver_floor, {m[3]} MB", "<= 32 MB", float(m[1]) <= 32)
s = read("startup.txt")
app = re.search(r"^app\s+first frame median\s+([\d.]+) ms.*?([\d.]+)x$", s, re.M)
base = re.search(r"^minimal SDL2 \+ SDL_ttf screen\s+first frame median\s+([\d.]+) ms", s, re.M)
if app and base:
    goal("exec to the first frame", f"{app[1]} ms, {app[2]}x", f"minimal SDL2 + SDL_ttf screen, {base[1]} ms",
         "<= 1.5x", float(app[2]) <= 1.5)
for line in read("service.txt").split("goals")[-1].splitlines():
    m = re.match(r"\s+(.+?)\s{2,}(\S.*?)\s{2,}(\S+ \S+(?: ms)?)\s+(met|NOT met)$", line)
    if m:
        limit = ("SQLite, same run" if "/ SQLite" in m[1] else
                 "Beast server answering the same bytes" if "/ limit" in m[1] else "-")
        goal(m[1], m[2], limit, m[3], m[4] == "met")

print("| Figure | This run | Limit | Goal | Met |")
print("|---|---|---|---|---|")
for r in rows:
    print("| " + " | ".join(r) + " |")
sys.exit(0 if rows and all(r[4] == "met" for r in rows) else 1)
PY
echo "(each part's whole output: $out)"
exit "$status"
