#!/usr/bin/env bash
# A throw-away PostgreSQL server for the service's tests (a CTest fixture runs it).
#
#   scripts/pg-test-server.sh start STATE_DIR   # initdb in a temp folder, start on a free port,
#                                               # write the address to STATE_DIR/address
#   scripts/pg-test-server.sh stop STATE_DIR    # stop it and remove its folder
#
# The server refuses to run as root: as root it runs as the user "postgres" (the Debian package
# creates it). Without the PostgreSQL server installed, start writes no address and the
# PostgreSQL tests skip.
set -euo pipefail

cmd=${1:-}
state=${2:-}
[ -n "$cmd" ] && [ -n "$state" ] || { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }

bindir=""
if command -v pg_config >/dev/null && [ -x "$(pg_config --bindir)/initdb" ]; then
  bindir=$(pg_config --bindir)
else
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
fi

as_server_user=()
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || { echo "running as root and there is no user postgres" >&2; exit 1; }
  as_server_user=(runuser -u postgres --)
fi

stop() {
  [ -f "$state/datadir" ] || return 0
  local data
  data=$(cat "$state/datadir")
  if [ -f "$data/pgdata/postmaster.pid" ]; then
    "${as_server_user[@]}" "$bindir/pg_ctl" -D "$data/pgdata" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  case "$data" in /tmp/soravahoro-pg-*) rm -rf "$data" ;; esac
  rm -f "$state/datadir" "$state/address"
}

case "$cmd" in
  stop)
    stop
    ;;
  start)
    mkdir -p "$state"
    stop  # a server left by an interrupted run
    if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
      echo "PostgreSQL server not installed: the PostgreSQL tests skip"
      exit 0
    fi
    data=$(mktemp -d /tmp/soravahoro-pg-XXXXXX)
    echo "$data" >"$state/datadir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$data"
    "${as_server_user[@]}" "$bindir/initdb" -D "$data/pgdata" -U postgres -A trust -E UTF8 --no-locale \
      --no-sync >"$data/initdb.log" 2>&1 || { cat "$data/initdb.log" >&2; exit 1; }
    for _ in $(seq 20); do
      port=$((20000 + RANDOM % 40000))
      (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue  # taken
      if "${as_server_user[@]}" "$bindir/pg_ctl" -D "$data/pgdata" -l "$data/server.log" -w -t 60 \
          -o "-p $port -k $data -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
          start >/dev/null; then
        echo "postgresql://postgres@127.0.0.1:$port/postgres" >"$state/address"
        echo "PostgreSQL for the tests: $(cat "$state/address")"
        exit 0
      fi
    done
    cat "$data/server.log" >&2 || true
    exit 1
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
