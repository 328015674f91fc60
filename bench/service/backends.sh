#!/usr/bin/env bash
# Load benchmark on both back ends, with one and with two instances, side by side in one run:
# requests per second and p99 of a read (ClipText2) and two writes (VerifyAccount inserts a
# token, RegisterStep1 updates the token's member). Two instances share one store (SQLite: one
# file; PostgreSQL: one database) and get half the connections each, from one wrk apiece.
# PostgreSQL is a throw-away server (scripts/pg-test-server.sh). Builds nothing.
#
#   bench/service/backends.sh SERVICE_BINARY [seconds=5] [connections=16] [threads=2]
#
# SERVICE_CPUS (say "2,3") pins the service with taskset, WRK_CPUS the load; the database runs
# wherever the system puts it.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 SERVICE_BINARY [seconds] [connections] [threads]" >&2
  exit 2
fi
BIN=$(realpath "$1")
DURATION=${2:-5}
CONNECTIONS=${3:-16}
THREADS=${4:-2}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)

[[ "$DURATION" =~ ^[0-9]+$ ]] && [ "$DURATION" -ge 1 ] && [ "$DURATION" -le 60 ] || { echo "seconds: 1..60" >&2; exit 2; }
[[ "$CONNECTIONS" =~ ^[0-9]+$ ]] && [ "$CONNECTIONS" -ge 2 ] && [ "$CONNECTIONS" -le 256 ] || { echo "connections: 2..256" >&2; exit 2; }
[[ "$THREADS" =~ ^[0-9]+$ ]] && [ "$THREADS" -ge 1 ] && [ "$THREADS" -le 16 ] || { echo "threads: 1..16" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
PIN=()
[ -n "${SERVICE_CPUS:-}" ] && PIN=(taskset -c "$SERVICE_CPUS")
WRK=(wrk)
[ -n "${WRK_CPUS:-}" ] && WRK=(taskset -c "$WRK_CPUS" wrk)

WORK=$(mktemp -d)
PIDS=()
stop_services() {
  for p in "${PIDS[@]}"; do
    if kill -0 "$p" 2>/dev/null; then kill -TERM "$p"; wait "$p" || true; fi
  done
  PIDS=()
}
cleanup() {
  stop_services
  "$ROOT/scripts/pg-test-server.sh" stop "$WORK/pg" >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

"$ROOT/scripts/pg-test-server.sh" start "$WORK/pg" >/dev/null
[ -f "$WORK/pg/address" ] || { echo "no PostgreSQL server could be started" >&2; exit 1; }
PG=$(cat "$WORK/pg/address")

# Starts one instance on store $1 and adds its base address to `urls`. Not called in a $(...): the
# instance's pid must reach PIDS of this shell, which stops it.
start_service() {
  local n=${#PIDS[@]}
  "${PIN[@]}" "$BIN" --port 0 --bind 127.0.0.1 --threads "$THREADS" --db "$1" --token-rate 0 --quiet \
    >"$WORK/out$n" 2>"$WORK/err$n" &
  PIDS+=($!)
  for _ in $(seq 100); do
    grep -q '^listening on ' "$WORK/out$n" && break
    sleep 0.1
  done
  urls+=("$(sed -n 's/^listening on //p' "$WORK/out$n")")
}

post() { curl -sf -X POST -H 'Content-Type: application/json' -d "$3" "$1/api/$2"; }

# wrk on each instance at once, connections split; prints "rps p99_ms" (summed, worst p99).
load() {
  local path=$1 body=$2; shift 2
  local per=$((CONNECTIONS / $#)) i=0
  for url in "$@"; do
    "${WRK[@]}" -t 2 -c "$per" -d "${DURATION}s" --timeout 5s -s "$HERE/post.lua" "$url/api/$path" -- "$body" \
      | grep RESULT >"$WORK/wrk$i" &
    i=$((i + 1))
  done
  wait $(jobs -p | tail -n $#) 2>/dev/null || true
  cat "$WORK"/wrk* | awk '{
      for (f = 1; f <= NF; f++) { split($f, kv, "="); v[kv[1]] = kv[2] }
      rps += v["rps"]; if (v["p99_ms"] > p99) p99 = v["p99_ms"]; bad += v["non2xx"] + v["socket_errors"]
    } END { printf "%8.0f %8.2f %s", rps, p99, (bad > 0 ? "(" bad " errors)" : "") }'
  rm -f "$WORK"/wrk*
}

printf 'service: %s io threads per instance%s; wrk: %ss, %s connections in all\n' "$THREADS" \
  "${SERVICE_CPUS:+, on CPUs $SERVICE_CPUS}" "$DURATION" "$CONNECTIONS"
printf '%-10s %-9s | %-25s | %-25s | %-25s\n' backend instances "ClipText2 (read) rps p99" \
  "VerifyAccount (write)" "RegisterStep1 (write)"
for backend in sqlite postgresql; do
  for instances in 1 2; do
    if [ "$backend" = sqlite ]; then store="$WORK/bench-$instances.db"; else
      "$ROOT/scripts/pg-test-server.sh" stop "$WORK/pg" >/dev/null
      "$ROOT/scripts/pg-test-server.sh" start "$WORK/pg" >/dev/null
      store=$(cat "$WORK/pg/address")
    fi
    urls=()
    for _ in $(seq "$instances"); do start_service "$store"; done
    token=$(post "${urls[0]}" VerifyAccount '{"MemberId":"0","UDID":"bench"}' | sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p')
    clip=$(post "${urls[0]}" AvailableClipList2 "{\"token\":\"$token\",\"fid\":1}" | sed -n 's/^{"texts":\[{"id":\([0-9]*\).*/\1/p')
    post "${urls[0]}" RegisterStep1 "{\"token\":\"$token\",\"name\":\"bench\",\"DOB\":\"1990-1-1\",\"udid\":\"bench\",\"brand\":\"b\"}" >/dev/null
    read_=$(load ClipText2 "{\"token\":\"$token\",\"fid\":1,\"clipId\":$clip,\"seq\":5}" "${urls[@]}")
    verify=$(load VerifyAccount '{"MemberId":"0","UDID":"bench-load"}' "${urls[@]}")
    register=$(load RegisterStep1 "{\"token\":\"$token\",\"name\":\"bench\",\"DOB\":\"1990-1-1\",\"udid\":\"bench\",\"brand\":\"b\"}" "${urls[@]}")
    printf '%-10s %-9s | %-25s | %-25s | %-25s\n' "$backend" "$instances" "$read_" "$verify" "$register"
    stop_services
  done
done
echo "(rps: requests per second summed over the instances; p99 in ms, the worse instance's)"
