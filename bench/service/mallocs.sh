#!/usr/bin/env bash
# Allocations per request: malloc calls counted by perf on a uprobe of libc's malloc while wrk loads
# one endpoint (8 connections, 3 s), divided by the requests wrk made. The probe slows the service;
# the count, not the speed, is the figure. Needs perf and the right to add a uprobe (root):
#
#   perf probe -x "$(ldconfig -p | sed -n 's/.*libc.so.6 .*=> //p' | head -1)" malloc   # once
#   bench/service/mallocs.sh SERVICE_BINARY [ClipText2|CheckStella|CheckNumberGrade]
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 SERVICE_BINARY [endpoint]" >&2
  exit 2
fi
BIN=$1
ENDPOINT=${2:-ClipText2}
HERE=$(cd "$(dirname "$0")" && pwd)
command -v perf >/dev/null || { echo "perf is not installed" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
perf list 2>/dev/null | grep 'probe_libc:malloc' >/dev/null || { echo "no uprobe on malloc: see the comment at the top" >&2; exit 1; }

WORK=$(mktemp -d)
PID=""
cleanup() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill -TERM "$PID"; wait "$PID" || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
"$BIN" --port 0 --bind 127.0.0.1 --threads 2 --db "$WORK/m.db" --quiet >"$WORK/out" 2>"$WORK/err" &
PID=$!
for _ in $(seq 100); do
  grep -qs '^listening on ' "$WORK/out" && break
  sleep 0.1
done
URL=$(sed -n 's/^listening on //p' "$WORK/out")
post() { curl -sf -X POST -H 'Content-Type: application/json' -d "$2" "$URL/api/$1"; }
T=$(post VerifyAccount '{"MemberId":"0","UDID":"bench"}' | sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p')
CLIP=$(post AvailableClipList2 "{\"token\":\"$T\",\"fid\":1}" | sed -n 's/^{"texts":\[{"id":\([0-9]*\).*/\1/p')
case $ENDPOINT in
  ClipText2) BODY="{\"token\":\"$T\",\"fid\":1,\"clipId\":$CLIP,\"seq\":5}" ;;
  CheckStella) BODY="{\"token\":\"$T\",\"DOB1\":\"1990-1-5\",\"DOB2\":\"2024-2-10\"}" ;;
  CheckNumberGrade) BODY="{\"token\":\"$T\",\"number\":\"0812345678\"}" ;;
  *) echo "endpoint: ClipText2, CheckStella or CheckNumberGrade" >&2; exit 2 ;;
esac
perf stat -e probe_libc:malloc -p "$PID" -x, -o "$WORK/stat" -- sleep 4 &
STAT=$!
wrk -t 1 -c 8 -d 3s -s "$HERE/post.lua" "$URL/api/$ENDPOINT" -- "$BODY" | grep RESULT >"$WORK/wrk"
wait "$STAT"
REQUESTS=$(sed -n 's/.*requests=\([0-9]*\).*/\1/p' "$WORK/wrk")
MALLOCS=$(grep malloc "$WORK/stat" | cut -d, -f1)
echo "$ENDPOINT: $REQUESTS requests, $MALLOCS mallocs, $(echo "$MALLOCS $REQUESTS" | awk '{ printf "%.1f", $1 / $2 }') a request"
