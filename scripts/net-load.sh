#!/usr/bin/env bash
# The network load benchmark: builds the server and the load tool, starts the server on a free
# port of 127.0.0.1 with a fresh data directory (records written and synced as in production),
# plays MATCHES matches at once against it (default 1000), computer players of the cheapest level
# on both seats, each match moving about every 100 ms, and prints one line:
#   net-load: matches=N moves_per_s=… rtt_ms_p50=… rtt_ms_p99=… floor_ms_p99=… rss_kib_per_match=… cpu_us_per_move=… errors=… computer_ms_p99=…
# With --computer N, N of those matches are against the server's own computer (one client each,
# the levels easy, normal and hard in turn); computer_ms_p99 is how long the server's computer
# took to decide at the 99th percentile, from the moment it was to move to its move worked out
# (the wait for a free worker included, the table's pause not), over the whole run, warm-up and
# ramp included, as the server logs it when it stops ("-" when it made no decision); the log line
# also gives the thinking alone, without the wait.
# rtt: a move sent -> its update received; floor: an empty message's round trip on the same
# connections; rss: the server's resident memory over its idle size, per match; cpu: the server's
# CPU time per move. NET_LOAD_DATA names the directory in which the server's data directory is
# made (default: a temporary directory; on a disk every move waits for its fsync, on a tmpfs such
# as /dev/shm it does not). NET_LOAD_SECONDS (default 20) and NET_LOAD_WARMUP (default 5) set the
# measured window and the warm-up before it; NET_LOAD_SERVER and NET_LOAD_TOOL name prebuilt
# binaries (then nothing is built). NET_LOAD_MARKS, seconds into the window separated by spaces,
# adds a line "net-load-mark: s=… rss_kib_per_match=…" for each (scripts/net-soak.sh uses them).
#
# With --servers K --store postgresql the same load goes through HAProxy to K servers that share
# a PostgreSQL in a temporary directory (scripts/cluster.sh starts them): the tool connects to the
# proxy, so the floor is measured through the same proxy; rss and cpu are the K servers' sums
# (rss per match over all matches, cpu per move over all moves); computer_ms_p99 is the largest
# of the servers'; and the line ends in "servers=K store=postgresql", followed by a line
# "net-load-store: cpu_us_per_move=…", PostgreSQL's own CPU time (its postmaster and backends)
# per move, the commit's cost beyond the servers'. The default, --servers 1
# --store journal, is the run described above, and its line is as it always was.
set -euo pipefail

# Inside scripts/cluster.sh (the run with a shared store): the tool against the proxy.
if [ "${NET_LOAD_PHASE:-}" = cluster-tool ]; then
    pids=()
    for pid in $KESTRAVA_SERVER_PIDS; do pids+=(--server-pid "$pid"); done
    # The database's CPU per move: its postmaster and backends.
    postmaster="$(head -n 1 "$KESTRAVA_CLUSTER_DIR/pg/data/postmaster.pid" 2>/dev/null || true)"
    if [[ "$postmaster" =~ ^[0-9]+$ ]]; then pids+=(--store-pid "$postmaster"); fi
    marks=()
    for mark in ${NET_LOAD_MARKS:-}; do marks+=(--mark-s "$mark"); done
    exec "$NET_LOAD_TOOL" --port "$KESTRAVA_PROXY_PORT" --matches "$1" --computer "$2" "${pids[@]}" \
        --duration-s "${NET_LOAD_SECONDS:-20}" --warmup-s "${NET_LOAD_WARMUP:-5}" "${marks[@]}" \
        >"$3" 2>"$4"
fi

matches="${1:-1000}"
computer=0
servers=1
store=journal
if [ "$#" -ge 1 ]; then shift; fi
while [ "$#" -gt 0 ]; do
    case "$1" in
        --computer)
            if [ "$#" -lt 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
                echo "net-load: --computer needs a number" >&2
                exit 2
            fi
            computer="$2"
            shift 2
            ;;
        --servers)
            if [ "$#" -lt 2 ] || ! [[ "$2" =~ ^[1-9][0-9]?$ ]]; then
                echo "net-load: --servers needs a number from 1 to 99" >&2
                exit 2
            fi
            servers="$2"
            shift 2
            ;;
        --store)
            if [ "$#" -lt 2 ] || ! [[ "$2" =~ ^(journal|postgresql)$ ]]; then
                echo "net-load: --store is journal or postgresql" >&2
                exit 2
            fi
            store="$2"
            shift 2
            ;;
        *)
            echo "net-load: unknown argument $1 (usage: net-load.sh [MATCHES] [--computer N] [--servers K] [--store journal|postgresql])" >&2
            exit 2
            ;;
    esac
done
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRAVA_BUILD_DIR:-$root/build}"
server="${NET_LOAD_SERVER:-}"
tool="${NET_LOAD_TOOL:-}"
if [ -z "$server" ] || [ -z "$tool" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j2 --target kestrava-server kestrava_net_load >/dev/null
    server="$build/kestrava-server"
    tool="$build/tools/net_load/kestrava_net_load"
fi
if [ "$store" = journal ] && [ "$servers" -gt 1 ]; then
    echo "net-load: several servers need a shared store: --store postgresql" >&2
    exit 2
fi

if [ "$store" = postgresql ]; then
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    status=0
    seed=()
    if [ -n "${KESTRAVA_SERVER_SEED:-}" ]; then seed=(--seed "$KESTRAVA_SERVER_SEED"); fi
    CLUSTER_SERVER="$server" CLUSTER_KEEP=1 \
        CLUSTER_ARGS="--computer-matches $((computer > 1000 ? computer : 1000))" \
        NET_LOAD_TOOL="$tool" NET_LOAD_PHASE=cluster-tool \
        bash "$root/scripts/cluster.sh" --servers "$servers" "${seed[@]}" -- \
        bash "$0" "$matches" "$computer" "$work/line" "$work/tool.log" 2>"$work/cluster.log" || status=$?
    cluster="$(sed -n 's/^cluster: kept //p' "$work/cluster.log" | tail -n 1)"
    # Each server logs its computer's decision times as it stops: the largest p99 of them.
    p99=""
    if [ -n "$cluster" ]; then
        p99="$(cat "$cluster"/server-*.log 2>/dev/null |
            sed -n 's/.*computer decisions: [0-9]* decisions, p50 [0-9.]* ms, p99 \([0-9.]*\) ms.*/\1/p' |
            sort -g | tail -n 1)"
    fi
    if [ -s "$work/line" ]; then
        echo "$(grep '^net-load:' "$work/line") computer_ms_p99=${p99:--} servers=$servers store=postgresql"
        grep '^net-load-mark:\|^net-load-store:' "$work/line" || true
    fi
    if [ "$status" -ne 0 ]; then
        echo "net-load: the run failed:" >&2
        cat "$work/tool.log" "$work/cluster.log" >&2 2>/dev/null || true
        if [ -n "$cluster" ]; then
            for log in "$cluster"/server-*.log "$cluster/haproxy.log"; do
                echo "--- $log" >&2
                grep -v "connection [0-9]* opened\|connection [0-9]* ended: .* closed" "$log" | tail -n 20 >&2 || true
            done
        fi
    fi
    if [ -n "$cluster" ]; then rm -rf "$cluster"; fi
    exit "$status"
fi

work="$(mktemp -d)"
data_parent="${NET_LOAD_DATA:-$work}"
data="$(mktemp -d "$data_parent/kestrava-net-load.XXXXXX")"
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work" "$data"
}
trap cleanup EXIT

# Two connections a match and a margin.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
"$server" --port 0 --bind 127.0.0.1 --data "$data" --computer-matches "$((computer > 1000 ? computer : 1000))" \
    2>"$work/server.log" &
server_pid=$!
port=""
for _ in $(seq 1 100); do
    port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log" | head -n 1)"
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "net-load: the server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi

marks=()
for mark in ${NET_LOAD_MARKS:-}; do marks+=(--mark-s "$mark"); done
status=0
"$tool" --port "$port" --matches "$matches" --computer "$computer" --server-pid "$server_pid" \
    --duration-s "${NET_LOAD_SECONDS:-20}" --warmup-s "${NET_LOAD_WARMUP:-5}" "${marks[@]}" \
    >"$work/line" 2>"$work/tool.log" || status=$?
# The server logs its computer's decision times as it stops.
kill -TERM "$server_pid" 2>/dev/null || true
wait "$server_pid" 2>/dev/null || true
server_pid=""
p99="$(sed -n 's/.*computer decisions: [0-9]* decisions, p50 [0-9.]* ms, p99 \([0-9.]*\) ms.*/\1/p' "$work/server.log" | tail -n 1)"
if [ -s "$work/line" ]; then
    echo "$(grep '^net-load:' "$work/line") computer_ms_p99=${p99:--}"
    grep '^net-load-mark:' "$work/line" || true
fi
if [ "$computer" -gt 0 ]; then grep -o "computer decisions: .*" "$work/server.log" | tail -n 1 >&2 || true; fi
if [ "$status" -ne 0 ]; then
    echo "net-load: the load tool reported errors:" >&2
    cat "$work/tool.log" >&2
    grep -v "connection [0-9]* opened\|connection [0-9]* ended: .* closed" "$work/server.log" | tail -n 20 >&2 || true
fi
exit "$status"
