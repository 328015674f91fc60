#!/usr/bin/env bash
# Load benchmark of the reading service on loopback: ClipText2, CheckStella, CheckNumberGrade and
# RegisterStep1 with the server limited to 2 io threads, one after another, then ClipText2 and
# RegisterStep1 at the same time (half the connections each). Builds nothing; give it the service binary.
#
#   bench/service/run.sh BUILD/service/soravahoro-service [seconds=10] [connections=4]
#
# Needs wrk (Debian package "wrk") and curl. QUIET=1 turns the server's request log off.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 SERVICE_BINARY [seconds] [connections]" >&2
  exit 2
fi
BIN=$1
DURATION=${2:-10}
CONNECTIONS=${3:-4}
HERE=$(cd "$(dirname "$0")" && pwd)

# Bounded by design: at most a minute per endpoint and 64 connections, loopback only.
[[ "$DURATION" =~ ^[0-9]+$ ]] && [ "$DURATION" -ge 1 ] && [ "$DURATION" -le 60 ] || { echo "seconds: 1..60" >&2; exit 2; }
[[ "$CONNECTIONS" =~ ^[0-9]+$ ]] && [ "$CONNECTIONS" -ge 1 ] && [ "$CONNECTIONS" -le 64 ] || { echo "connections: 1..64" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }
[ -x "$BIN" ] || { echo "not an executable: $BIN" >&2; exit 1; }

WORK=$(mktemp -d)
PID=""
cleanup() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then
    kill -TERM "$PID"
    wait "$PID" || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

QUIET_FLAG=()
[ "${QUIET:-0}" = 1 ] && QUIET_FLAG=(--quiet)
"$BIN" --port 0 --bind 127.0.0.1 --threads 2 --db "$WORK/bench.db" "${QUIET_FLAG[@]}" >"$WORK/out" 2>"$WORK/err" &
PID=$!

# The server prints "listening on http://127.0.0.1:PORT" once it accepts connections.
for _ in $(seq 100); do
  grep -q '^listening on ' "$WORK/out" && break
  kill -0 "$PID" 2>/dev/null || { echo "the service did not start:" >&2; cat "$WORK/err" >&2; exit 1; }
  sleep 0.1
done
URL=$(sed -n 's/^listening on //p' "$WORK/out")
[ -n "$URL" ] || { echo "no listening line from the service" >&2; exit 1; }

post() { curl -sf -X POST -H 'Content-Type: application/json' -d "$2" "$URL/api/$1"; }
TOKEN=$(post VerifyAccount '{"MemberId":"0","UDID":"bench"}' | sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p')
[ -n "$TOKEN" ] || { echo "no token from VerifyAccount" >&2; exit 1; }
CLIP=$(post AvailableClipList2 "{\"token\":\"$TOKEN\",\"fid\":1}" | sed -n 's/^{"texts":\[{"id":\([0-9]*\).*/\1/p')
[ -n "$CLIP" ] || { echo "no clip from AvailableClipList2" >&2; exit 1; }

echo "service: $URL (2 io threads), wrk: ${DURATION}s, $CONNECTIONS connections, 2 threads"
run() {
  local name=$1 body=$2
  echo "== $name"
  wrk -t 2 -c "$CONNECTIONS" -d "${DURATION}s" --timeout 5s --latency -s "$HERE/post.lua" "$URL/api/$name" -- "$body" \
    | grep -E 'RESULT|Latency|Requests/sec|Non-2xx'
}
run ClipText2 "{\"token\":\"$TOKEN\",\"fid\":1,\"clipId\":$CLIP,\"seq\":5}"
run CheckStella "{\"token\":\"$TOKEN\",\"DOB1\":\"1990-1-5\",\"DOB2\":\"2024-2-10\"}"
run CheckNumberGrade "{\"token\":\"$TOKEN\",\"number\":\"0812345678\"}"
run RegisterStep1 "{\"token\":\"$TOKEN\",\"name\":\"bench\",\"DOB\":\"1990-1-1\",\"udid\":\"bench\",\"brand\":\"b\"}"

# Reads and writes side by side: a write waiting for its commit must not hold up the reads.
HALF=$(( CONNECTIONS / 2 > 0 ? CONNECTIONS / 2 : 1 ))
echo "== together: ClipText2 and RegisterStep1, $HALF connections each"
wrk -t 1 -c "$HALF" -d "${DURATION}s" --timeout 5s --latency -s "$HERE/post.lua" "$URL/api/ClipText2" -- \
  "{\"token\":\"$TOKEN\",\"fid\":1,\"clipId\":$CLIP,\"seq\":5}" >"$WORK/reads" &
READS=$!
wrk -t 1 -c "$HALF" -d "${DURATION}s" --timeout 5s --latency -s "$HERE/post.lua" "$URL/api/RegisterStep1" -- \
  "{\"token\":\"$TOKEN\",\"name\":\"bench\",\"DOB\":\"1990-1-1\",\"udid\":\"bench\",\"brand\":\"b\"}" >"$WORK/writes"
wait "$READS"
echo "ClipText2     $(grep RESULT "$WORK/reads")"
echo "RegisterStep1 $(grep RESULT "$WORK/writes")"
