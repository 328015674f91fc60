# Sourced by the scripts that play the app against the reference service: the service on a free
# loopback port with a throw-away store in a work folder.
#   start_reading_service BUILD_DIR WORK_DIR   sets service_pid and host (http://127.0.0.1:PORT)
#   stop_reading_service                       stops it (nothing when none runs)
service_pid=""
host=""
start_reading_service() {
  "$1/service/soravahoro-service" --port 0 --db "$2/service.db" --quiet >"$2/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 1 100); do
    grep -q "listening on" "$2/service.log" && break
    sleep 0.05
  done
  host=$(sed -n 's/^listening on //p' "$2/service.log" | head -n 1)
  [ -n "$host" ] || { echo "the reading service did not start" >&2; cat "$2/service.log" >&2; exit 1; }
}
stop_reading_service() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  fi
  service_pid=""
  return 0
}
