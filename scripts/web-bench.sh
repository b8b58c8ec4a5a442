#!/usr/bin/env bash
# Measures the browser page in headless Chromium against a match server on loopback and prints
#   web-bench: page_kib=… first_table_ms=… frame_ms_p95=… idle_cpu_pct=… server_rtt_ms_p99=… floor_ms_p99=…
# page_kib: what the page, its script and styles take on the wire before the first table;
# first_table_ms: from the navigation of a link to the first table drawn; frame_ms_p95: the gap
# between animation frames while cards move (paint_ms_p95: the page's own work in a frame);
# idle_cpu_pct: the page's main thread while the table waits; server_rtt_ms_p99: a move to its
# answer, floor_ms_p99: the empty probe's round trip on the same connection.
# BUILD_DIR (default build) holds kestrava-server and the built page; WEB_BENCH_MATCHES (3) how
# many matches the two pages play. A measurement, not a test: it prints figures and checks none.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
for tool in /usr/bin/python3 /usr/bin/chromium /usr/bin/chromedriver; do
    [ -x "$tool" ] || { echo "web-bench: $tool is missing (bash scripts/install-deps.sh --test)" >&2; exit 1; }
done
[ -x "$build/kestrava-server" ] && [ -f "$build/web/index.html" ] ||
    { echo "web-bench: build kestrava-server and kestrava_web in $build first" >&2; exit 1; }
exec /usr/bin/python3 "$here/scripts/web_bench.py" "$build/kestrava-server" "$build/web" "$here/assets"
