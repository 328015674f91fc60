#!/usr/bin/env bash
# The service beside its limit, in one run: service_beast_limit (built here from BeastLimit.cpp), a
# minimal Boost.Beast server answering each path with the bytes the service itself answers, against
# the service on SQLite (and on PostgreSQL, a throw-away server from scripts/pg-test-server.sh, when
# it can be started), on the same io threads, for the read endpoints at 4, 64 and 256 connections.
# Each figure is the median of ROUNDS rounds, the servers taking turns within a round; the servers
# run on two cores of their own and wrk on two others (taskset), when the machine has six or more.
# Prints requests/s and p99 of each and the service's share of the limit. Builds nothing.
#
#   bench/service/limit.sh SERVICE_BINARY LIMIT_BINARY [seconds=5] [rounds=3] [threads=2]
#
# BACKENDS="sqlite", ENDPOINTS="ClipText2 CheckStella" and CONNECTIONS="64" narrow a run down.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 SERVICE_BINARY LIMIT_BINARY [seconds] [rounds] [threads]" >&2
  exit 2
fi
BIN=$(realpath "$1")
LIMIT=$(realpath "$2")
DURATION=${3:-5}
ROUNDS=${4:-3}
THREADS=${5:-2}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
[[ "$DURATION" =~ ^[0-9]+$ ]] && [ "$DURATION" -ge 1 ] && [ "$DURATION" -le 60 ] || { echo "seconds: 1..60" >&2; exit 2; }
[[ "$ROUNDS" =~ ^[0-9]+$ ]] && [ "$ROUNDS" -ge 1 ] && [ "$ROUNDS" -le 9 ] || { echo "rounds: 1..9" >&2; exit 2; }
[[ "$THREADS" =~ ^[0-9]+$ ]] && [ "$THREADS" -ge 1 ] && [ "$THREADS" -le 16 ] || { echo "threads: 1..16" >&2; exit 2; }
BACKENDS=${BACKENDS:-sqlite postgresql}
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }
[ -x "$BIN" ] && [ -x "$LIMIT" ] || { echo "not executables: $BIN $LIMIT" >&2; exit 1; }

# Two cores for the server under test, two for wrk: the last four of the machine.
SERVER_PIN=()
CLIENT_PIN=()
CORES=$(nproc)
if command -v taskset >/dev/null && [ "$CORES" -ge 6 ]; then
  SERVER_PIN=(taskset -c "$((CORES - 4)),$((CORES - 3))")
  CLIENT_PIN=(taskset -c "$((CORES - 2)),$((CORES - 1))")
fi

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do
    if kill -0 "$p" 2>/dev/null; then kill -TERM "$p"; wait "$p" || true; fi
  done
  "$ROOT/scripts/pg-test-server.sh" stop "$WORK/pg" >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Starts a server (its command line after the name) with its output in $WORK/NAME.out; prints its
# base address.
start() {
  local name=$1
  shift
  "${SERVER_PIN[@]}" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  PIDS+=($!)
  for _ in $(seq 100); do
    grep -qs '^listening on ' "$WORK/$name.out" && break
    sleep 0.1
  done
  sed -n 's/^listening on //p' "$WORK/$name.out"
}

post() { curl -sf -X POST -H 'Content-Type: application/json' -d "$3" "$1/api/$2"; }

SQLITE=$(start sqlite "$BIN" --port 0 --bind 127.0.0.1 --threads "$THREADS" --db "$WORK/bench.db" --quiet)
[ -n "$SQLITE" ] || { echo "the service did not start" >&2; cat "$WORK/sqlite.err" >&2; exit 1; }
PG=""
if [[ " $BACKENDS " == *" postgresql "* ]] && [ -x "$ROOT/scripts/pg-test-server.sh" ] &&
  "$ROOT/scripts/pg-test-server.sh" start "$WORK/pg" >/dev/null 2>&1 &&
  [ -f "$WORK/pg/address" ]; then
  PG=$(start pg "$BIN" --port 0 --bind 127.0.0.1 --threads "$THREADS" --db "$(cat "$WORK/pg/address")" --quiet)
fi

# One token per service; the bodies of the reads; the answers the limit gives back.
declare -A TOKEN
for url in "$SQLITE" $PG; do
  TOKEN[$url]=$(post "$url" VerifyAccount '{"MemberId":"0","UDID":"bench"}' | sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p')
done
CLIP=$(post "$SQLITE" AvailableClipList2 "{\"token\":\"${TOKEN[$SQLITE]}\",\"fid\":1}" |
  sed -n 's/^{"texts":\[{"id":\([0-9]*\).*/\1/p')
read -r -a ENDPOINTS <<<"${ENDPOINTS:-ClipText2 CheckStella CheckNumberGrade MatchStella AvailableClipList2}"
read -r -a CONNECTION_COUNTS <<<"${CONNECTIONS:-4 64 256}"
body() {  # endpoint token
  case $1 in
    ClipText2) echo "{\"token\":\"$2\",\"fid\":1,\"clipId\":$CLIP,\"seq\":5}" ;;
    CheckStella) echo "{\"token\":\"$2\",\"DOB1\":\"1990-1-5\",\"DOB2\":\"2024-2-10\"}" ;;
    CheckNumberGrade) echo "{\"token\":\"$2\",\"number\":\"0812345678\"}" ;;
    MatchStella) echo "{\"token\":\"$2\",\"stella1\":6,\"stella2\":5}" ;;
    AvailableClipList2) echo "{\"token\":\"$2\",\"fid\":1}" ;;
  esac
}
ANSWERS=()
for e in "${ENDPOINTS[@]}"; do
  post "$SQLITE" "$e" "$(body "$e" "${TOKEN[$SQLITE]}")" >"$WORK/$e.json"
  ANSWERS+=("/api/$e=$WORK/$e.json")
done
LIMIT_URL=$(start limit "$LIMIT" "$THREADS" "${ANSWERS[@]}")
[ -n "$LIMIT_URL" ] || { echo "the limit did not start" >&2; cat "$WORK/limit.err" >&2; exit 1; }

# "rps p99_ms errors" of one wrk run.
measure() {  # url endpoint body connections
  "${CLIENT_PIN[@]}" wrk -t 2 -c "$4" -d "${DURATION}s" --timeout 5s --latency -s "$HERE/post.lua" \
    "$1/api/$2" -- "$3" | awk '/^RESULT/ {
      for (f = 2; f <= NF; f++) { split($f, kv, "="); v[kv[1]] = kv[2] }
      print v["rps"], v["p99_ms"], v["non2xx"] + v["socket_errors"] }'
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "io threads: $THREADS; wrk: 2 threads, ${DURATION}s a run, median of $ROUNDS rounds" \
  "${SERVER_PIN[*]:+(servers on cores ${SERVER_PIN[2]}, wrk on ${CLIENT_PIN[2]})}"
printf '%-10s %-18s %5s | %9s %8s | %9s %8s | %5s\n' backend endpoint conns "svc rps" "svc p99" "limit rps" \
  "lim p99" share
for backend in $BACKENDS; do
  if [ "$backend" = sqlite ]; then url=$SQLITE; else url=$PG; fi
  [ -n "$url" ] || { echo "postgresql: no test server could be started; skipped"; continue; }
  for conns in "${CONNECTION_COUNTS[@]}"; do
    for e in "${ENDPOINTS[@]}"; do
      b=$(body "$e" "${TOKEN[$url]}")
      : >"$WORK/svc"
      : >"$WORK/lim"
      errors=0
      for _ in $(seq "$ROUNDS"); do
        read -r rps p99 bad < <(measure "$url" "$e" "$b" "$conns")
        echo "$rps $p99" >>"$WORK/svc"
        errors=$((errors + bad))
        read -r rps p99 bad < <(measure "$LIMIT_URL" "$e" "$b" "$conns")
        echo "$rps $p99" >>"$WORK/lim"
      done
      srps=$(cut -d' ' -f1 "$WORK/svc" | median)
      sp99=$(cut -d' ' -f2 "$WORK/svc" | median)
      lrps=$(cut -d' ' -f1 "$WORK/lim" | median)
      lp99=$(cut -d' ' -f2 "$WORK/lim" | median)
      printf '%-10s %-18s %5s | %9s %8s | %9s %8s | %5.2f%s\n' "$backend" "$e" "$conns" "$srps" "$sp99" "$lrps" \
        "$lp99" "$(echo "$srps $lrps" | awk '{ print ($2 > 0 ? $1 / $2 : 0) }')" \
        "$([ "$errors" -gt 0 ] && echo " ($errors errors)")"
    done
  done
done
