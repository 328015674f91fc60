#!/usr/bin/env bash
# Slow-client benchmark: latency of normal requests while 1,000 slow or idle connections are held
# open (half trickle a header line per second, half send nothing). Runs wrk against ClipText2
# first without, then with the slow connections, 2 io threads in the service. Builds nothing.
#
#   bench/service/slow.sh SERVICE_BINARY SLOW_CLIENTS_BINARY [seconds=10] [slow=1000] [connections=16]
#
# SLOW_CLIENTS_BINARY is the service_slow_clients target of this folder.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 SERVICE_BINARY SLOW_CLIENTS_BINARY [seconds] [slow] [connections]" >&2
  exit 2
fi
BIN=$1
HOLDER=$2
DURATION=${3:-10}
SLOW=${4:-1000}
CONNECTIONS=${5:-16}
HERE=$(cd "$(dirname "$0")" && pwd)

[[ "$DURATION" =~ ^[0-9]+$ ]] && [ "$DURATION" -ge 1 ] && [ "$DURATION" -le 60 ] || { echo "seconds: 1..60" >&2; exit 2; }
[[ "$SLOW" =~ ^[0-9]+$ ]] && [ "$SLOW" -ge 1 ] && [ "$SLOW" -le 5000 ] || { echo "slow: 1..5000" >&2; exit 2; }
[[ "$CONNECTIONS" =~ ^[0-9]+$ ]] && [ "$CONNECTIONS" -ge 1 ] && [ "$CONNECTIONS" -le 64 ] || { echo "connections: 1..64" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
[ -x "$BIN" ] && [ -x "$HOLDER" ] || { echo "not executables: $BIN $HOLDER" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

WORK=$(mktemp -d)
PID=""
HOLDER_PID=""
cleanup() {
  for p in $HOLDER_PID $PID; do
    if kill -0 "$p" 2>/dev/null; then kill -TERM "$p"; wait "$p" || true; fi
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

"$BIN" --port 0 --bind 127.0.0.1 --threads 2 --db "$WORK/bench.db" --quiet >"$WORK/out" 2>"$WORK/err" &
PID=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$WORK/out" && break
  kill -0 "$PID" 2>/dev/null || { echo "the service did not start:" >&2; cat "$WORK/err" >&2; exit 1; }
  sleep 0.1
done
URL=$(sed -n 's/^listening on //p' "$WORK/out")
PORT=${URL##*:}

post() { curl -sf -X POST -H 'Content-Type: application/json' -d "$2" "$URL/api/$1"; }
TOKEN=$(post VerifyAccount '{"MemberId":"0","UDID":"bench"}' | sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p')
CLIP=$(post AvailableClipList2 "{\"token\":\"$TOKEN\",\"fid\":1}" | sed -n 's/^{"texts":\[{"id":\([0-9]*\).*/\1/p')
BODY="{\"token\":\"$TOKEN\",\"fid\":1,\"clipId\":$CLIP,\"seq\":5}"

measure() {
  wrk -t 2 -c "$CONNECTIONS" -d "${DURATION}s" --timeout 5s --latency -s "$HERE/post.lua" "$URL/api/ClipText2" -- "$BODY" \
    | grep RESULT
}
echo "service: $URL (2 io threads); wrk: ClipText2, ${DURATION}s, $CONNECTIONS connections"
echo "== without slow clients"
measure
"$HOLDER" "$PORT" "$SLOW" $((DURATION + 30)) >"$WORK/holder" 2>"$WORK/holder.err" &
HOLDER_PID=$!
for _ in $(seq 300); do
  grep -q '^holding ' "$WORK/holder" && break
  sleep 0.1
done
echo "== with $(sed -n 's/^holding //p' "$WORK/holder") slow/idle connections held open"
measure
echo "slow connections at the end: $(tail -1 "$WORK/holder.err")"
