#!/usr/bin/env bash
# SIGTERM under load: service_drain (built here from Drain.cpp) keeps CONNECTIONS connections busy
# (half RegisterStep1, half CheckStella, back to back), sends the service SIGTERM after SECONDS and
# checks that every request sent before the signal got its answer; then the service's exit code and
# how long it took to exit. 2 io threads, a throw-away SQLite store. Builds nothing.
#
#   bench/service/drain.sh SERVICE_BINARY DRAIN_BINARY [seconds=2] [connections=64] [rounds=5]
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 SERVICE_BINARY DRAIN_BINARY [seconds] [connections] [rounds]" >&2
  exit 2
fi
BIN=$1
DRAIN=$2
SECONDS_BEFORE=${3:-2}
CONNECTIONS=${4:-64}
ROUNDS=${5:-5}
[[ "$SECONDS_BEFORE" =~ ^[0-9]+$ ]] && [ "$SECONDS_BEFORE" -ge 1 ] && [ "$SECONDS_BEFORE" -le 60 ] || { echo "seconds: 1..60" >&2; exit 2; }
[[ "$CONNECTIONS" =~ ^[0-9]+$ ]] && [ "$CONNECTIONS" -ge 1 ] && [ "$CONNECTIONS" -le 256 ] || { echo "connections: 1..256" >&2; exit 2; }
[[ "$ROUNDS" =~ ^[0-9]+$ ]] && [ "$ROUNDS" -ge 1 ] && [ "$ROUNDS" -le 20 ] || { echo "rounds: 1..20" >&2; exit 2; }
[ -x "$BIN" ] && [ -x "$DRAIN" ] || { echo "not executables: $BIN $DRAIN" >&2; exit 1; }

WORK=$(mktemp -d)
PID=""
cleanup() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill -KILL "$PID"; wait "$PID" || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

failed=0
for round in $(seq "$ROUNDS"); do
  rm -f "$WORK/out"
  "$BIN" --port 0 --bind 127.0.0.1 --threads 2 --db "$WORK/bench-$round.db" --quiet >"$WORK/out" 2>"$WORK/err" &
  PID=$!
  for _ in $(seq 100); do
    grep -qs '^listening on ' "$WORK/out" && break
    kill -0 "$PID" 2>/dev/null || { echo "the service did not start:" >&2; cat "$WORK/err" >&2; exit 1; }
    sleep 0.1
  done
  url=$(sed -n 's/^listening on //p' "$WORK/out")
  result=$("$DRAIN" "$PID" "${url##*:}" "$CONNECTIONS" "$SECONDS_BEFORE") || failed=1
  start=$(date +%s%N)
  code=0
  wait "$PID" || code=$?
  PID=""
  echo "round $round: $result exit_code=$code exit_ms=$(( ($(date +%s%N) - start) / 1000000 ))"
  [ "$code" -eq 0 ] || failed=1
done
exit $failed
