#!/usr/bin/env bash
# Installs what is missing, builds the app and the reference reading service, starts the service on
# loopback and runs the app against it: in a window when there is a display, else headless, playing a
# short tour whose screenshots land in ./shots. Extra arguments go to the app.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target soravahoro soravahoro-service sh_assets

build=build/dev
port=8711
state="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$state/soravahoro-service"
log=$(mktemp -t soravahoro-service.XXXXXX)

service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -f "$log"
}
trap cleanup EXIT INT TERM

start_service() {
  "$build/service/soravahoro-service" --port "$1" --db "$state/soravahoro-service/service.db" --quiet >"$log" 2>&1 &
  service_pid=$!
  for _ in $(seq 1 100); do
    if grep -q "listening on" "$log"; then return 0; fi
    if ! kill -0 "$service_pid" 2>/dev/null; then service_pid=""; return 1; fi
    sleep 0.05
  done
  return 1
}

host="http://127.0.0.1:$port"
if ! start_service "$port"; then
  # The usual port is taken (perhaps by a service already running): use a free one.
  start_service 0 || { echo "cannot start the reading service:" >&2; cat "$log" >&2; exit 1; }
  host=$(sed -n 's/^listening on //p' "$log" | head -n 1)
fi
echo "reading service: $host"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build/app/soravahoro" --host "$host" "$@"
else
  mkdir -p shots
  echo "no display: running headless through scripts/tour.script"
  SDL_VIDEODRIVER=offscreen "$build/app/soravahoro" --headless --host "$host" \
    --script scripts/tour.script --shots shots "$@"
  echo "screenshots: $(pwd)/shots/"
fi
