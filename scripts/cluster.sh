#!/usr/bin/env bash
# A local cluster of match servers for trying things out, the load benchmark and the drills: a
# PostgreSQL in a temporary directory (scripts/pg-temp.sh), N kestrava-server processes on free
# ports of 127.0.0.1 sharing it (--store), and HAProxy in front (data/haproxy/kestrava.cfg with
# this run's addresses, scripts/haproxy-config.sh) on a free port. It prints what started where,
# then runs COMMAND with the cluster's places in its environment, or without a command waits
# until interrupted (Ctrl-C); either way everything it started is stopped and its directory
# removed when it ends.
#
#   cluster.sh [--servers N] [--grace SECONDS] [--seed N] [-- COMMAND ARGS...]
#
# COMMAND sees KESTRAVA_CLUSTER_DIR (the run's directory: logs, haproxy.cfg, the database),
# KESTRAVA_PROXY_PORT, KESTRAVA_SERVER_PORTS and KESTRAVA_SERVER_PIDS (space-separated, in server
# order), KESTRAVA_STORE (the database's URI); its status is the script's. With --seed N, server
# number i deals from seed N+i (KESTRAVA_SERVER_SEED), so that runs repeat. CLUSTER_SERVER names
# the kestrava-server binary (default: build/kestrava-server, built if missing), CLUSTER_ARGS adds
# options to every server. Works as root (PostgreSQL then runs as the postgres user) and as a
# normal user; needs haproxy and postgresql from Debian (scripts/install-deps.sh --test).
set -euo pipefail

servers=2
grace=120
seed=""
command=()
while [ "$#" -gt 0 ]; do
    case "$1" in
        --servers)
            [[ "${2:-}" =~ ^[1-9][0-9]?$ ]] || { echo "cluster: --servers needs a number from 1 to 99" >&2; exit 2; }
            servers="$2"
            shift 2
            ;;
        --grace)
            [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "cluster: --grace needs a number of seconds" >&2; exit 2; }
            grace="$2"
            shift 2
            ;;
        --seed)
            [[ "${2:-}" =~ ^[0-9]+$ ]] || { echo "cluster: --seed needs a number" >&2; exit 2; }
            seed="$2"
            shift 2
            ;;
        --)
            shift
            command=("$@")
            break
            ;;
        *)
            echo "cluster: unknown argument $1 (usage: cluster.sh [--servers N] [--grace S] [--seed N] [-- COMMAND...])" >&2
            exit 2
            ;;
    esac
done

# Two servers must never deal from one seed (they would draw the same match codes): a seed in
# the environment becomes the base of each server's own.
if [ -z "$seed" ] && [ -n "${KESTRAVA_SERVER_SEED:-}" ]; then seed="$KESTRAVA_SERVER_SEED"; fi
unset KESTRAVA_SERVER_SEED

root="$(cd "$(dirname "$0")/.." && pwd)"
server="${CLUSTER_SERVER:-}"
if [ -z "$server" ]; then
    build="${KESTRAVA_BUILD_DIR:-$root/build}"
    server="$build/kestrava-server"
    if [ ! -x "$server" ]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        cmake --build "$build" -j2 --target kestrava-server >/dev/null
    fi
fi
command -v haproxy >/dev/null || { echo "cluster: haproxy is not installed (apt-get install haproxy)" >&2; exit 1; }

# Under /tmp, whatever TMPDIR says: as root the postgres user must reach the database's directory.
work="$(mktemp -d /tmp/kestrava-cluster.XXXXXX)"
server_pids=()
server_ports=()
proxy_pid=""
pg_started=""
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [ -n "$proxy_pid" ]; then kill "$proxy_pid" 2>/dev/null || true; fi
    local pid
    for pid in "${server_pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill -TERM "$pid" 2>/dev/null || true; done
    # A server drains on SIGTERM with a shared store; past a few seconds it is killed.
    for pid in "${server_pids[@]}"; do
        for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "$proxy_pid" ]; then wait "$proxy_pid" 2>/dev/null || true; fi
    if [ -n "$pg_started" ]; then bash "$root/scripts/pg-temp.sh" stop "$work/pg" >/dev/null 2>&1 || true; fi
    if [ -n "${CLUSTER_KEEP:-}" ]; then
        echo "cluster: kept $work" >&2
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say() { echo "cluster: $*" >&2; }

uri="$(bash "$root/scripts/pg-temp.sh" start "$work/pg")"
pg_started=1
say "postgresql $uri (data in $work/pg)"

# Two connections a match, and the proxy's two for each.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

# The status code of GET /health on 127.0.0.1:$1, empty when nothing answers.
health_of() {
    (
        exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 0
        printf 'GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
        timeout 2 head -n 1 <&3 | sed -n 's/^HTTP\/1\.[01] \([0-9]*\).*/\1/p'
    ) 2>/dev/null
}

# Starts server number $1 and notes its pid and port.
start_server() {
    local i="$1" log="$work/server-$1.log" env=()
    [ -n "$seed" ] && env=(env "KESTRAVA_SERVER_SEED=$((seed + i))")
    # shellcheck disable=SC2086
    "${env[@]}" "$server" --port 0 --bind 127.0.0.1 --store "$uri" --server-name "s$i" \
        --trusted-proxy 127.0.0.1 --grace "$grace" ${CLUSTER_ARGS:-} 2>"$log" &
    local pid=$! port=""
    for _ in $(seq 1 200); do
        port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n 1)"
        [ -n "$port" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if [ -z "$port" ]; then
        say "server s$i did not start:"
        cat "$log" >&2
        exit 1
    fi
    # Serving once its health check says so (the store reached, the lease taken).
    local health=""
    for _ in $(seq 1 200); do
        health="$(health_of "$port")"
        [ "$health" = 200 ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if [ "$health" != 200 ]; then
        say "server s$i does not answer GET /health with 200 (${health:-no answer}):"
        cat "$log" >&2
        exit 1
    fi
    server_pids+=("$pid")
    server_ports+=("$port")
    say "server s$i pid $pid on 127.0.0.1:$port (log $log)"
}
for i in $(seq 1 "$servers"); do start_server "$i"; done

# HAProxy on a free port: another program may take the one chosen before HAProxy binds it, so a
# failed bind tries another.
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
addresses=()
for port in "${server_ports[@]}"; do addresses+=("127.0.0.1:$port"); done
for attempt in $(seq 1 20); do
    proxy_port=$((20000 + (RANDOM * 32768 + RANDOM + $$ + attempt) % 40000))
    port_taken "$proxy_port" && continue
    bash "$root/scripts/haproxy-config.sh" "$work/haproxy.cfg" "127.0.0.1:$proxy_port" "${addresses[@]}"
    haproxy -db -f "$work/haproxy.cfg" 2>"$work/haproxy.log" &
    proxy_pid=$!
    for _ in $(seq 1 100); do
        port_taken "$proxy_port" && break
        kill -0 "$proxy_pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$proxy_pid" 2>/dev/null && port_taken "$proxy_port"; then break; fi
    wait "$proxy_pid" 2>/dev/null || true
    proxy_pid=""
    grep -q "cannot bind\|Address already in use" "$work/haproxy.log" || { cat "$work/haproxy.log" >&2; exit 1; }
done
[ -n "$proxy_pid" ] || { say "found no free port for haproxy"; exit 1; }
say "haproxy pid $proxy_pid on 127.0.0.1:$proxy_port (config $work/haproxy.cfg, log $work/haproxy.log)"
say "play: http://127.0.0.1:$proxy_port/ (the page, if the servers have --web), ws://127.0.0.1:$proxy_port/"

export KESTRAVA_CLUSTER_DIR="$work"
export KESTRAVA_PROXY_PORT="$proxy_port"
export KESTRAVA_SERVER_PORTS="${server_ports[*]}"
export KESTRAVA_SERVER_PIDS="${server_pids[*]}"
export KESTRAVA_STORE="$uri"
if [ "${#command[@]}" -gt 0 ]; then
    status=0
    "${command[@]}" || status=$?
    exit "$status"
fi
say "running; Ctrl-C stops everything"
while :; do sleep 3600 & wait $! || true; done
