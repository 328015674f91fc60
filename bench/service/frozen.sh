#!/usr/bin/env bash
# The store frozen under load: SQLite with its write lock held by another process (the sqlite3 shell),
# then PostgreSQL stopped with SIGSTOP (a throw-away server from scripts/pg-test-server.sh, all of its
# processes). Meanwhile, at once: GET /promo and ClipText2 with a token the service knows (neither
# needs the store) and VerifyAccount (a store write, which can only end in 503 at its deadline).
# Prints each one's RESULT line; the goal: /promo and ClipText2 p99 < 50 ms, VerifyAccount all 503
# by the deadline (5 s) plus little. Builds nothing.
#
#   bench/service/frozen.sh SERVICE_BINARY [seconds=10] [connections=16] [writers=64]
#
# SERVICE_CPUS (say "2,3") pins the service with taskset; wrk and the database run elsewhere.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 SERVICE_BINARY [seconds] [connections] [writers]" >&2
  exit 2
fi
BIN=$(realpath "$1")
DURATION=${2:-10}
CONNECTIONS=${3:-16}
WRITERS=${4:-64}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)

[[ "$DURATION" =~ ^[0-9]+$ ]] && [ "$DURATION" -ge 6 ] && [ "$DURATION" -le 60 ] || { echo "seconds: 6..60" >&2; exit 2; }
[[ "$CONNECTIONS" =~ ^[0-9]+$ ]] && [ "$CONNECTIONS" -ge 1 ] && [ "$CONNECTIONS" -le 256 ] || { echo "connections: 1..256" >&2; exit 2; }
[[ "$WRITERS" =~ ^[0-9]+$ ]] && [ "$WRITERS" -ge 1 ] && [ "$WRITERS" -le 256 ] || { echo "writers: 1..256" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is not installed" >&2; exit 1; }
PIN=()
[ -n "${SERVICE_CPUS:-}" ] && PIN=(taskset -c "$SERVICE_CPUS")

WORK=$(mktemp -d)
PID=""
LOCK_PID=""
STOPPED=()
cleanup() {
  [ ${#STOPPED[@]} -gt 0 ] && kill -CONT "${STOPPED[@]}" 2>/dev/null || true
  for p in $LOCK_PID $PID; do
    if kill -0 "$p" 2>/dev/null; then kill -TERM "$p"; wait "$p" || true; fi
  done
  "$ROOT/scripts/pg-test-server.sh" stop "$WORK/pg" >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

start_service() {
  "${PIN[@]}" "$BIN" --port 0 --bind 127.0.0.1 --threads 2 --db "$1" --token-rate 0 --quiet >"$WORK/out" 2>"$WORK/err" &
  PID=$!
  for _ in $(seq 100); do
    grep -q '^listening on ' "$WORK/out" && break
    kill -0 "$PID" 2>/dev/null || { echo "the service did not start:" >&2; cat "$WORK/err" >&2; exit 1; }
    sleep 0.1
  done
  URL=$(sed -n 's/^listening on //p' "$WORK/out")
  TOKEN=$(post VerifyAccount '{"MemberId":"0","UDID":"bench"}' | sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p')
  CLIP=$(post AvailableClipList2 "{\"token\":\"$TOKEN\",\"fid\":1}" | sed -n 's/^{"texts":\[{"id":\([0-9]*\).*/\1/p')
  [ -n "$CLIP" ] || { echo "no clip from the service" >&2; exit 1; }
}
stop_service() {
  kill -TERM "$PID"
  wait "$PID" || true
  PID=""
}
post() { curl -sf -X POST -H 'Content-Type: application/json' -d "$2" "$URL/api/$1"; }

# The three loads at once, for DURATION seconds.
load() {
  wrk -t 1 -c "$CONNECTIONS" -d "${DURATION}s" --timeout 10s -s "$HERE/get.lua" "$URL/promo" | grep RESULT >"$WORK/promo" &
  wrk -t 1 -c "$CONNECTIONS" -d "${DURATION}s" --timeout 10s -s "$HERE/post.lua" "$URL/api/ClipText2" -- \
    "{\"token\":\"$TOKEN\",\"fid\":1,\"clipId\":$CLIP,\"seq\":5}" | grep RESULT >"$WORK/reads" &
  wrk -t 1 -c "$WRITERS" -d "${DURATION}s" --timeout 10s -s "$HERE/post.lua" "$URL/api/VerifyAccount" -- \
    '{"MemberId":"0","UDID":"frozen"}' | grep RESULT >"$WORK/writes" &
  wait $(jobs -p | tail -n 3)
  echo "GET /promo     $(cat "$WORK/promo")"
  echo "ClipText2      $(cat "$WORK/reads")"
  echo "VerifyAccount  $(cat "$WORK/writes")"
}

echo "service: 2 io threads${SERVICE_CPUS:+, on CPUs $SERVICE_CPUS}; ${DURATION}s; $CONNECTIONS connections each for /promo and ClipText2, $WRITERS for VerifyAccount"
echo "== SQLite, the write lock held by another process"
start_service "$WORK/bench.db"
mkfifo "$WORK/lock"
sqlite3 "$WORK/bench.db" <"$WORK/lock" >"$WORK/lock.out" 2>&1 &
LOCK_PID=$!
exec 7>"$WORK/lock"
echo "BEGIN IMMEDIATE; SELECT 'locked';" >&7
for _ in $(seq 100); do grep -q locked "$WORK/lock.out" && break; sleep 0.1; done
grep -q locked "$WORK/lock.out" || { echo "could not take the write lock" >&2; exit 1; }
load
echo "ROLLBACK;" >&7
exec 7>&-
wait "$LOCK_PID" || true
LOCK_PID=""
stop_service

echo "== PostgreSQL, every server process stopped (SIGSTOP)"
"$ROOT/scripts/pg-test-server.sh" start "$WORK/pg" >/dev/null
[ -f "$WORK/pg/address" ] || { echo "no PostgreSQL server could be started" >&2; exit 1; }
start_service "$(cat "$WORK/pg/address")"
POSTMASTER=$(head -1 "$(cat "$WORK/pg/datadir")/pgdata/postmaster.pid")
STOPPED=("$POSTMASTER" $(ps -o pid= --ppid "$POSTMASTER"))
kill -STOP "${STOPPED[@]}"
load
kill -CONT "${STOPPED[@]}"
STOPPED=()
echo "after SIGCONT: VerifyAccount $(curl -s -o /dev/null -w '%{http_code}' -X POST -d '{"MemberId":"0","UDID":"x"}' "$URL/api/VerifyAccount")"
stop_service
