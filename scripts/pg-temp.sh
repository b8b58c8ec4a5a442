#!/usr/bin/env bash
# A throwaway PostgreSQL cluster in a directory, for the tests, the drills and the load runs:
#   pg-temp.sh start DIR     initdb in DIR (first time), start it on 127.0.0.1 on a free port with
#                            trust authentication, create the database "kestrava", and print one
#                            line, the URI postgresql://USER@127.0.0.1:PORT/kestrava, once the
#                            cluster accepts connections. Starting a cluster already made in DIR
#                            reuses its port; one already running is left as it is.
#   pg-temp.sh stop DIR      stops it (fast shutdown); nothing to do when it does not run.
#   pg-temp.sh restart DIR   stops and starts it again on the same port.
#   pg-temp.sh uri DIR       prints its URI.
# Trust authentication is acceptable only because the cluster listens on 127.0.0.1 alone and
# lives as long as a test run: never point this at a directory holding data that matters.
# PostgreSQL refuses to run as root, so as root the cluster belongs to the "postgres" system user
# (made when the postgresql package is installed) and DIR is handed to that user. The programs come
# from /usr/lib/postgresql/*/bin (the newest version there), as Debian installs them off the PATH.
set -euo pipefail

fail() {
    echo "pg-temp: $*" >&2
    exit 1
}

usage() {
    echo "usage: pg-temp.sh start|stop|restart|uri DIR" >&2
    exit 2
}

[ $# -eq 2 ] || usage
command="$1"
case "$command" in
    start | stop | restart | uri) ;;
    *) usage ;;
esac
[ -n "$2" ] || usage
case "$2" in
    /*) dir="$2" ;;
    *) dir="$PWD/$2" ;;
esac
dir="${dir%/}"
data="$dir/data"

bindir=""
for candidate in $(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -name bin -type d 2>/dev/null | sort -V -r); do
    if [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ] && [ -x "$candidate/psql" ]; then
        bindir="$candidate"
        break
    fi
done
[ -n "$bindir" ] || fail "no PostgreSQL server found under /usr/lib/postgresql/*/bin (install the postgresql package)"

# Who runs the cluster: the postgres system user when we are root, ourselves otherwise.
if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || fail "running as root needs the postgres system user (install the postgresql package)"
    owner=postgres
    as_owner() { runuser -u postgres -- "$@"; }
else
    owner="$(id -un)"
    as_owner() { "$@"; }
fi
# The owner's programs must not start in a directory it cannot read (root's home, say).
cd /

is_cluster() { [ -f "$data/PG_VERSION" ]; }
running() { as_owner "$bindir/pg_ctl" -D "$data" status >/dev/null 2>&1; }
port_of() { cat "$dir/port" 2>/dev/null || true; }
uri_of() { echo "postgresql://$owner@127.0.0.1:$(port_of)/kestrava"; }

# Something already answers on 127.0.0.1:PORT.
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Starts the cluster on the port in its configuration; false when the server did not come up.
start_server() {
    as_owner "$bindir/pg_ctl" -D "$data" -l "$dir/log" -w -t 60 start >/dev/null 2>&1
}

# Waits until the server takes connections (pg_ctl -w waits for the postmaster to say it is
# ready; this also sees the TCP socket answer).
wait_ready() {
    local port="$1" tries=0
    until as_owner "$bindir/pg_isready" -q -h 127.0.0.1 -p "$port" -d postgres -U "$owner"; do
        tries=$((tries + 1))
        [ "$tries" -lt 300 ] || fail "the cluster in $dir started but does not accept connections on port $port (see $dir/log)"
        sleep 0.1
    done
}

make_database() {
    local port="$1" found
    found="$(as_owner "$bindir/psql" -X -q -t -A -h 127.0.0.1 -p "$port" -U "$owner" -d postgres \
        -c "SELECT 1 FROM pg_database WHERE datname = 'kestrava'" 2>&1)" ||
        fail "cannot ask the cluster in $dir for its databases: $(head -n 1 <<<"$found")"
    if [ "$found" != "1" ]; then
        local out
        out="$(as_owner "$bindir/createdb" -h 127.0.0.1 -p "$port" -U "$owner" kestrava 2>&1)" ||
            fail "cannot create the database kestrava in $dir: $(head -n 1 <<<"$out")"
    fi
}

# As root, DIR often lies in a directory made by mktemp -d (mode 700): the postgres user must be
# able to pass through it. Each such parent gets search permission for others (o+x: names inside
# can be reached, not listed). Home directories are left alone: choose another place then.
open_path_to_postgres() {
    local path="" part
    local -a parts
    IFS=/ read -r -a parts <<<"${dir#/}"
    for part in "${parts[@]}"; do
        [ -n "$part" ] || continue
        path="$path/$part"
        [ "$path" = "$dir" ] && break
        as_owner test -x "$path" && continue
        case "$path" in
            /root | /root/* | /home | /home/*)
                fail "the postgres user cannot reach $dir ($path is closed to it); choose a directory under /tmp" ;;
        esac
        chmod o+x "$path" || fail "cannot let the postgres user through $path"
    done
}

do_init() {
    mkdir -p "$dir" || fail "cannot create $dir"
    if [ -n "$(ls -A "$dir")" ]; then
        fail "$dir is neither empty nor a cluster made by this script"
    fi
    if [ "$owner" = postgres ]; then
        open_path_to_postgres
        chown postgres:postgres "$dir" || fail "cannot hand $dir to the postgres user"
        as_owner test -w "$dir" || fail "the postgres user cannot write in $dir"
    fi
    local out
    out="$(as_owner "$bindir/initdb" -D "$data" -U "$owner" --auth=trust -E UTF8 --no-locale 2>&1)" ||
        fail "initdb in $data failed: $(grep -m 1 -i 'error\|fatal\|cannot\|could not' <<<"$out" || head -n 1 <<<"$out")"
}

# Chooses a free port and starts there, trying another when one is taken between the check and
# the bind (another cluster starting at the same moment).
start_on_free_port() {
    local attempt port
    for attempt in $(seq 1 20); do
        port=$((20000 + (RANDOM * 32768 + RANDOM + $$ + attempt) % 40000))
        port_taken "$port" && continue
        as_owner tee "$data/kestrava-temp.conf" >/dev/null <<EOF
# Written by scripts/pg-temp.sh: a throwaway cluster reached over loopback TCP only.
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = ''
max_connections = 200
EOF
        grep -q "^include_if_exists = 'kestrava-temp.conf'" "$data/postgresql.conf" ||
            echo "include_if_exists = 'kestrava-temp.conf'" | as_owner tee -a "$data/postgresql.conf" >/dev/null
        : | as_owner tee "$dir/log" >/dev/null
        if start_server; then
            echo "$port" | as_owner tee "$dir/port" >/dev/null
            return 0
        fi
        # A port taken under us shows as a failed bind in the log; anything else is fatal.
        grep -q "could not bind\|Address already in use" "$dir/log" 2>/dev/null ||
            fail "the cluster in $dir did not start: $(grep -m 1 'FATAL\|ERROR\|PANIC' "$dir/log" 2>/dev/null || echo "see $dir/log")"
    done
    fail "found no free port for the cluster in $dir after 20 tries"
}

case "$command" in
    start)
        if ! is_cluster; then
            do_init
            start_on_free_port
        elif ! running; then
            [ -n "$(port_of)" ] || fail "$dir holds a cluster without its port file; remove the directory and start again"
            start_server || fail "the cluster in $dir did not start: $(grep 'FATAL\|ERROR\|PANIC' "$dir/log" 2>/dev/null | tail -n 1 || echo "see $dir/log")"
        fi
        wait_ready "$(port_of)"
        make_database "$(port_of)"
        uri_of
        ;;
    stop)
        is_cluster || fail "$dir holds no cluster"
        if running; then
            out="$(as_owner "$bindir/pg_ctl" -D "$data" -m fast -w -t 60 stop 2>&1)" ||
                fail "the cluster in $dir did not stop: $(head -n 1 <<<"$out")"
        fi
        ;;
    restart)
        is_cluster || fail "$dir holds no cluster"
        [ -n "$(port_of)" ] || fail "$dir holds a cluster without its port file"
        if running; then
            out="$(as_owner "$bindir/pg_ctl" -D "$data" -m fast -w -t 60 stop 2>&1)" ||
                fail "the cluster in $dir did not stop: $(head -n 1 <<<"$out")"
        fi
        start_server || fail "the cluster in $dir did not start again: $(grep 'FATAL\|ERROR\|PANIC' "$dir/log" 2>/dev/null | tail -n 1 || echo "see $dir/log")"
        wait_ready "$(port_of)"
        ;;
    uri)
        is_cluster || fail "$dir holds no cluster"
        [ -n "$(port_of)" ] || fail "$dir holds a cluster without its port file"
        uri_of
        ;;
esac
