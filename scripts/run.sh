#!/usr/bin/env bash
# Installs what is missing, builds the app and the reference reading service, starts the service on
# loopback and runs the app against it: in a window when there is a display, else headless, playing a
# short tour whose screenshots land in ./shots. Extra arguments go to the app.
#
#   scripts/run.sh --web [--bind ADDR] [SERVICE OPTIONS]
# builds the browser's app instead and serves it from the reading service, same origin, on port 8711 (a
# free one if that is taken), until Ctrl-C; it prints the address to open. With --bind 0.0.0.0 a phone on
# the same network opens it (over plain HTTP a browser keeps back notifications, the share sheet and the
# wake lock: give the service --tls-cert and --tls-key for those). Further options go to the service.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--web" ]; then
  shift
  ./scripts/web-deps.sh
  cmake --preset dev >/dev/null
  cmake --build --preset dev -j "$(nproc)" --target soravahoro-service
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$(nproc)"
  bind=127.0.0.1
  rest=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --bind) bind=${2:?--bind needs an address}; shift 2 ;;
      *) rest+=("$1"); shift ;;
    esac
  done
  state="${XDG_DATA_HOME:-$HOME/.local/share}/soravahoro-service"
  mkdir -p "$state"
  log=$(mktemp -t soravahoro-web.XXXXXX)
  pid=""
  finish() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -f "$log"
  }
  trap finish EXIT INT TERM
  # Listening on every address, the service needs the address the phone reaches (its banner points
  # there): this machine's first network address, unless one was given.
  public_host=""
  if { [ "$bind" = "0.0.0.0" ] || [ "$bind" = "::" ]; } && [[ " ${rest[*]-} " != *" --public-address"* ]]; then
    public_host=$(hostname -I 2>/dev/null | awk '{print $1}')
    public_host=${public_host:-127.0.0.1}
    case "$public_host" in *:*) public_host="[$public_host]" ;; esac
  fi
  serve() {
    local public=()
    [ -n "$public_host" ] && public=(--public-address "$public_host:$1")
    build/dev/service/soravahoro-service --port "$1" --bind "$bind" --db "$state/service.db" --web build/web/www \
      --quiet ${public[@]+"${public[@]}"} ${rest[@]+"${rest[@]}"} >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
      grep -q "listening on" "$log" && return 0
      kill -0 "$pid" 2>/dev/null || { pid=""; return 1; }
      sleep 0.05
    done
    return 1
  }
  if ! build/dev/service/soravahoro-service --help 2>&1 | grep -q -- "--web"; then
    # A service that cannot serve the page yet: the browser tests' stand-in beside it, loopback only.
    echo "(this service cannot serve the page itself: the tests' stand-in serves it, on loopback only)"
    node tests/web/lib/serve.mjs >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 200); do grep -q "listening on" "$log" && break; sleep 0.05; done
    grep -q "listening on" "$log" || { cat "$log" >&2; exit 1; }
    bind=127.0.0.1
  else
    # A free port by the service's own choice (0) cannot go into the public address beforehand.
    if [ -n "$public_host" ]; then
      serve 8711 || serve 8712 || serve 8713 || { echo "cannot start the reading service:" >&2; cat "$log" >&2; exit 1; }
    else
      serve 8711 || serve 0 || { echo "cannot start the reading service:" >&2; cat "$log" >&2; exit 1; }
    fi
  fi
  address=$(sed -n 's/^listening on //p' "$log" | head -n 1)
  port=${address##*:}
  port=${port%%/*}
  if [ "$bind" = "0.0.0.0" ] || [ "$bind" = "::" ]; then
    echo "the app in a browser: http://127.0.0.1:$port/"
    for a in $(hostname -I 2>/dev/null); do
      case "$a" in *:*) echo "  from a phone on the network: http://[$a]:$port/" ;; *) echo "  from a phone on the network: http://$a:$port/" ;; esac
    done
  else
    echo "the app in a browser: $address/"
  fi
  echo "(Ctrl-C ends it)"
  wait "$pid"
  exit $?
fi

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
