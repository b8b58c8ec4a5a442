#!/usr/bin/env bash
# The match server's soak: the load of scripts/net-load.sh (MATCHES matches at once, default
# 1000) held for MINUTES minutes (default 60), and the server's memory sampled at a sixtieth, a
# sixth and the whole of that time (1, 10 and 60 minutes by default). Prints one line:
#   net-soak: minutes=… matches=… rss_kib_per_match_1m=… _10m=… _60m=… rtt_ms_p99=… floor_ms_p99=… errors=…
# (the marks named by the time they stand for, "6s" or "1m" in a shorter soak), then the load line of
# the whole window. After the warm-up the memory should stay flat: what the server keeps for a
# finished match (its entry among the archived ones, its files' names under the current journal)
# goes within the grace period and the journal's life. Records are written as by net-load.sh, on
# the disk unless NET_LOAD_DATA says otherwise: an hour of 1,000 matches writes some 2 million
# small files (about 9 GB of the disk, removed at the end). Not part of CI.
set -euo pipefail

minutes="${1:-60}"
matches="${2:-1000}"
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -lt 1 ]; then
    echo "net-soak: MINUTES must be a whole number of minutes, at least 1" >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=$((minutes * 60))
marks="$((seconds / 60)) $((seconds / 6)) $seconds"

status=0
out="$(NET_LOAD_SECONDS="$seconds" NET_LOAD_MARKS="$marks" bash "$root/scripts/net-load.sh" "$matches")" || status=$?
load_line="$(grep '^net-load:' <<<"$out" || true)"
if [ -z "$load_line" ]; then
    echo "net-soak: the load run printed no line (status $status)" >&2
    exit 1
fi
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$load_line"; }
line="net-soak: minutes=$minutes matches=$(field matches)"
while read -r mark; do
    s="$(sed -n 's/.*s=\([0-9]*\).*/\1/p' <<<"$mark")"
    kib="$(sed -n 's/.*rss_kib_per_match=\([^ ]*\).*/\1/p' <<<"$mark")"
    if [ $((s % 60)) -eq 0 ]; then label="$((s / 60))m"; else label="${s}s"; fi
    line+=" rss_kib_per_match_$label=$kib"
done < <(grep '^net-load-mark:' <<<"$out" || true)
line+=" rtt_ms_p99=$(field rtt_ms_p99) floor_ms_p99=$(field floor_ms_p99) errors=$(field errors)"
echo "$line"
echo "$load_line"
exit "$status"
