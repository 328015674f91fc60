#!/usr/bin/env bash
# Idle-connection flood: how long new clients wait while one address holds (and keeps reopening)
# FLOOD idle connections. Runs service_idle_flood (built here from IdleFlood.cpp) against the
# service three times: no flood, a flood with the default limits, and a flood with the per-address
# limit as high as the total (the setting behind a load balancer), 2 io threads each. Builds nothing.
#
#   bench/service/idle.sh SERVICE_BINARY FLOOD_BINARY [seconds=10] [flood=22000]
#
# Raises the descriptor limit to the hard limit; the flood is spread over processes of 10,000
# connections each, so a hard limit of 20,000 is enough.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 SERVICE_BINARY FLOOD_BINARY [seconds] [flood]" >&2
  exit 2
fi
BIN=$1
FLOOD_BIN=$2
DURATION=${3:-10}
FLOOD=${4:-22000}
[[ "$DURATION" =~ ^[0-9]+$ ]] && [ "$DURATION" -ge 1 ] && [ "$DURATION" -le 60 ] || { echo "seconds: 1..60" >&2; exit 2; }
[[ "$FLOOD" =~ ^[0-9]+$ ]] && [ "$FLOOD" -ge 1 ] && [ "$FLOOD" -le 25000 ] || { echo "flood: 1..25000" >&2; exit 2; }
[ -x "$BIN" ] && [ -x "$FLOOD_BIN" ] || { echo "not executables: $BIN $FLOOD_BIN" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
[ "$(ulimit -n)" -ge 10200 ] || { echo "the descriptor limit ($(ulimit -n)) is below 10,200" >&2; exit 1; }

WORK=$(mktemp -d)
PID=""
cleanup() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill -TERM "$PID"; wait "$PID" || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

run() {
  local label=$1 flood=$2
  shift 2
  rm -f "$WORK/out"
  "$BIN" --port 0 --bind 127.0.0.1 --threads 2 --db "$WORK/bench.db" --quiet "$@" >"$WORK/out" 2>"$WORK/err" &
  PID=$!
  for _ in $(seq 100); do
    grep -qs '^listening on ' "$WORK/out" && break
    kill -0 "$PID" 2>/dev/null || { echo "the service did not start:" >&2; cat "$WORK/err" >&2; exit 1; }
    sleep 0.1
  done
  local url port
  url=$(sed -n 's/^listening on //p' "$WORK/out")
  port=${url##*:}
  echo "== $label"
  "$FLOOD_BIN" "$port" "$flood" "$DURATION"
  echo "service RSS at the end: $(awk '/VmRSS/ {print $2, $3}' /proc/$PID/status)"
  kill -TERM "$PID"
  wait "$PID" || true
  PID=""
}

run "no flood (1 idle connection)" 1
run "$FLOOD idle from 127.0.0.1, default limits (1000 per address, 20000 in all)" "$FLOOD"
run "$FLOOD idle from 127.0.0.1, 20000 per address (as behind a load balancer)" "$FLOOD" \
  --max-connections-per-address 20000
