#!/usr/bin/env bash
# The computer players' strength: builds the headless strength tool (optimised, in build-rel) and
# plays MATCHES matches (default 1000) of every pairing, each player half of them in either seat,
# on both cores. Prints `uptime`, each pairing's win rate with its 95 % interval, `uptime` again,
# then the ai-strength line, the last line of the output. Decision times are measured on this
# machine as it is: the load printed before and after says how busy it was.
# Usage: scripts/ai-strength.sh [MATCHES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
matches="${1:-1000}"
build="$root/build-rel"

case "$matches" in
    '' | *[!0-9]*) echo "ai-strength.sh: MATCHES must be a positive number, not '$matches'" >&2; exit 2 ;;
esac
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTRAVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kestrava_ai_strength >/dev/null
echo "load at the start: $(uptime)"
output="$(mktemp)"
trap 'rm -f "$output"' EXIT
# Each pairing's lines as they come; the summary line is held back to close the output.
set +e
"$build/tools/ai_strength/kestrava_ai_strength" --matches "$matches" --threads 2 | tee "$output" |
    grep --line-buffered -v '^ai-strength: '
status="${PIPESTATUS[0]}"
set -e
echo "load at the end: $(uptime)"
grep '^ai-strength: ' "$output" || { echo "ai-strength.sh: the tool printed no ai-strength line" >&2; exit 1; }
exit "$status"
