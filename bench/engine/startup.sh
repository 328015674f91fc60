#!/usr/bin/env bash
# Time to the first frame: the app's (its first screen shown over the night background, the frame
# finished on the GPU) against a minimal SDL2 + SDL_ttf screen (minimal_screen: the sky picture and a
# line of Thai text), launched alternately, each from exec to its first frame, against the reference
# service on loopback:
#   bench/engine/startup.sh [BUILD_DIR] [ROUNDS] [CORES]   (default build/release, 9 rounds, cores 2,3;
#                                                         build soravahoro, soravahoro-service,
#                                                         minimal_screen and sh_assets first)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
rounds=${2:-9}
cores=${3:-2,3}
work=$(mktemp -d -t soravahoro-startup.XXXXXX)
. scripts/loopback-service.sh
cleanup() {
  stop_reading_service
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
start_reading_service "$build" "$work"
printf 'screen initial 20\nquit\n' >"$work/first.script"

SDL_VIDEODRIVER=offscreen python3 - "$build" "$host" "$work" "$rounds" "$cores" <<'PY'
import os, statistics, subprocess, sys, time
build, host, work, rounds, cores = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
assets = os.path.join(build, "assets")
peers = {
    "minimal SDL2 + SDL_ttf screen": ([os.path.join(build, "bench/engine/minimal_screen"),
                                       os.path.join(assets, "midnight/BG_Sky.png"),
                                       os.path.join(assets, "fonts/Waree.ttf")], "first frame"),
    "app": ([os.path.join(build, "app/soravahoro"), "--headless", "--host", host, "--assets", assets,
             "--data-dir", os.path.join(work, "data"), "--script", os.path.join(work, "first.script"),
             "--shots", work], "ok screen initial"),
}
times = {name: [] for name in peers}
for r in range(rounds):
    for name, (cmd, marker) in peers.items():
        start = time.monotonic()
        p = subprocess.Popen(["taskset", "-c", cores] + cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True)
        first = None
        for line in p.stdout:
            if line.startswith(marker):
                first = (time.monotonic() - start) * 1000
                break
        p.stdout.close()
        p.wait()
        if first is None:
            sys.exit(f"{name}: no first frame")
        times[name].append(first)
base = statistics.median(times["minimal SDL2 + SDL_ttf screen"])
for name, t in times.items():
    print(f"{name:32} first frame median {statistics.median(t):6.1f} ms  (min {min(t):6.1f}, max {max(t):6.1f},"
          f" {len(t)} runs)  {statistics.median(t) / base:4.2f}x")
PY
