#!/usr/bin/env bash
# The service beside its limit, in one run: service_beast_limit (built here from BeastLimit.cpp), a
# minimal Boost.Beast server answering each path with the bytes the service itself answers, against
# the service on SQLite (and on PostgreSQL, a throw-away server from scripts/pg-test-server.sh, when
# it can be started), on the same io threads, for the read endpoints and RegisterStep1 (a write, all
# connections updating the one member of the bench's token) at 4, 64 and 256 connections.
# Each figure is the median of ROUNDS rounds, the servers taking turns within a round; the servers
# run on two cores of their own, wrk on two others and PostgreSQL on two more (taskset), when the
# machine has eight or more. Prints requests/s and p99 of each and the service's share of the limit,
# then the goals: SQLite reads >= 0.6x the limit at 64 and 256 connections, PostgreSQL reads >= 0.5x
# SQLite's with p99 < 10 ms at 256, PostgreSQL RegisterStep1 p99 < 20 ms at 256. Builds nothing.
#
#   bench/service/limit.sh SERVICE_BINARY LIMIT_BINARY [seconds=5] [rounds=3] [threads=2]
#
# BACKENDS="sqlite", ENDPOINTS="ClipText2 CheckStella" and CONNECTIONS="64" narrow a run down
# (RegisterStep1 is one of the endpoints).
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

# Two cores for the server under test, two for wrk, two for PostgreSQL: the last six of the machine.
SERVER_PIN=()
CLIENT_PIN=()
DB_PIN=()
CORES=$(nproc)
if command -v taskset >/dev/null && [ "$CORES" -ge 8 ]; then
  SERVER_PIN=(taskset -c "$((CORES - 4)),$((CORES - 3))")
  CLIENT_PIN=(taskset -c "$((CORES - 2)),$((CORES - 1))")
  DB_PIN=(taskset -c "$((CORES - 6)),$((CORES - 5))")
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

# Starts a server (its command line after the name) with its output in $WORK/NAME.out; sets URL to
# its base address. Not called in a $(...): the server's pid must reach PIDS of this shell.
start() {
  local name=$1
  shift
  "${SERVER_PIN[@]}" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  PIDS+=($!)
  for _ in $(seq 100); do
    grep -qs '^listening on ' "$WORK/$name.out" && break
    sleep 0.1
  done
  URL=$(sed -n 's/^listening on //p' "$WORK/$name.out")
}

post() { curl -sf -X POST -H 'Content-Type: application/json' -d "$3" "$1/api/$2"; }

start sqlite "$BIN" --port 0 --bind 127.0.0.1 --threads "$THREADS" --db "$WORK/bench.db" --quiet --token-rate 0
SQLITE=$URL
[ -n "$SQLITE" ] || { echo "the service did not start" >&2; cat "$WORK/sqlite.err" >&2; exit 1; }
PG=""
if [[ " $BACKENDS " == *" postgresql "* ]] && [ -x "$ROOT/scripts/pg-test-server.sh" ] &&
  "${DB_PIN[@]}" "$ROOT/scripts/pg-test-server.sh" start "$WORK/pg" >/dev/null 2>&1 &&
  [ -f "$WORK/pg/address" ]; then
  start pg "$BIN" --port 0 --bind 127.0.0.1 --threads "$THREADS" --db "$(cat "$WORK/pg/address")" --quiet \
    --token-rate 0
  PG=$URL
fi

# One token per service; the bodies of the reads; the answers the limit gives back.
declare -A TOKEN
for url in "$SQLITE" $PG; do
  TOKEN[$url]=$(post "$url" VerifyAccount '{"MemberId":"0","UDID":"bench"}' | sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p')
done
CLIP=$(post "$SQLITE" AvailableClipList2 "{\"token\":\"${TOKEN[$SQLITE]}\",\"fid\":1}" |
  sed -n 's/^{"texts":\[{"id":\([0-9]*\).*/\1/p')
read -r -a ENDPOINTS <<<"${ENDPOINTS:-ClipText2 CheckStella CheckNumberGrade MatchStella AvailableClipList2 RegisterStep1}"
read -r -a CONNECTION_COUNTS <<<"${CONNECTIONS:-4 64 256}"
body() {  # endpoint token
  case $1 in
    ClipText2) echo "{\"token\":\"$2\",\"fid\":1,\"clipId\":$CLIP,\"seq\":5}" ;;
    CheckStella) echo "{\"token\":\"$2\",\"DOB1\":\"1990-1-5\",\"DOB2\":\"2024-2-10\"}" ;;
    CheckNumberGrade) echo "{\"token\":\"$2\",\"number\":\"0812345678\"}" ;;
    MatchStella) echo "{\"token\":\"$2\",\"stella1\":6,\"stella2\":5}" ;;
    AvailableClipList2) echo "{\"token\":\"$2\",\"fid\":1}" ;;
    RegisterStep1) echo "{\"token\":\"$2\",\"name\":\"bench\",\"DOB\":\"1990-1-1\",\"udid\":\"bench\",\"brand\":\"b\"}" ;;
  esac
}
# The token's member exists before the load, which then updates it.
for url in "$SQLITE" $PG; do post "$url" RegisterStep1 "$(body RegisterStep1 "${TOKEN[$url]}")" >/dev/null; done
ANSWERS=()
for e in "${ENDPOINTS[@]}"; do
  post "$SQLITE" "$e" "$(body "$e" "${TOKEN[$SQLITE]}")" >"$WORK/$e.json"
  ANSWERS+=("/api/$e=$WORK/$e.json")
done
start limit "$LIMIT" "$THREADS" "${ANSWERS[@]}"
LIMIT_URL=$URL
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
  "${SERVER_PIN[*]:+(servers on cores ${SERVER_PIN[2]}, wrk on ${CLIENT_PIN[2]}, PostgreSQL on ${DB_PIN[2]})}"
printf '%-10s %-18s %5s | %9s %8s | %9s %8s | %5s\n' backend endpoint conns "svc rps" "svc p99" "limit rps" \
  "lim p99" share
# The back ends of one endpoint and connection count back to back, so that the load of a shared
# machine weighs on both alike.
[[ " $BACKENDS " == *" postgresql "* ]] && [ -z "$PG" ] && echo "postgresql: no test server could be started; skipped"
for conns in "${CONNECTION_COUNTS[@]}"; do
  for e in "${ENDPOINTS[@]}"; do
    for backend in $BACKENDS; do
      if [ "$backend" = sqlite ]; then url=$SQLITE; else url=$PG; fi
      [ -n "$url" ] || continue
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
      echo "$backend $e $conns $srps $sp99 $lrps $lp99 $errors" >>"$WORK/results"
    done
  done
done

# The goals, from the figures above.
[ -s "$WORK/results" ] || exit 0
echo
echo "goals (reads: the endpoints above but RegisterStep1; worst endpoint and its figure):"
awk '
  { key = $1 " " $2 " " $3; rps[key] = $4; p99[key] = $5; lim[key] = $6; seen[$3] = 1
    if ($2 != "RegisterStep1") reads[$2] = 1; if ($8 > 0) errors = 1 }
  function worst_share(backend, conns,    e, s, w, we) {
    w = ""; for (e in reads) { k = backend " " e " " conns; if (!(k in rps) || lim[k] == 0) continue
      s = rps[k] / lim[k]; if (w == "" || s < w) { w = s; we = e } }
    return w == "" ? "" : sprintf("%.2f (%s)", w, we) }
  function line(what, figure, limit, met) {
    if (figure == "") return; printf "  %-52s %-28s %-8s %s\n", what, figure, limit, met ? "met" : "NOT met" }
  END {
    for (c = 64; c <= 256; c *= 4) { if (!(c in seen)) continue
      w = worst_share("sqlite", c); split(w, part, " ")
      line("SQLite reads / limit, " c " connections", w, ">= 0.6", w != "" && part[1] >= 0.6) }
    for (c = 4; c <= 256; c *= 4) { if (!(c in seen)) continue
      w = ""; for (e in reads) { ks = "sqlite " e " " c; kp = "postgresql " e " " c
        if (!(ks in rps) || !(kp in rps) || rps[ks] == 0) continue
        s = rps[kp] / rps[ks]; if (w == "" || s < w) { w = s; we = e } }
      if (w != "") line("PostgreSQL reads / SQLite reads, " c " connections", sprintf("%.2f (%s)", w, we), ">= 0.5", w >= 0.5) }
    if (256 in seen) {
      w = ""; for (e in reads) { k = "postgresql " e " 256"; if (!(k in p99)) continue
        if (w == "" || p99[k] + 0 > w + 0) { w = p99[k]; we = e } }
      if (w != "") line("PostgreSQL reads p99, 256 connections", sprintf("%.1f ms (%s)", w, we), "< 10 ms", w < 10)
      k = "postgresql RegisterStep1 256"
      if (k in p99) line("PostgreSQL RegisterStep1 p99, 256 connections", sprintf("%.1f ms", p99[k]), "< 20 ms", p99[k] < 20) }
    if (errors) print "  (some runs had errors: see the table)"
  }' "$WORK/results"
