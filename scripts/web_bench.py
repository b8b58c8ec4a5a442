"""The measuring part of scripts/web-bench.sh (see there)."""

import math
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import Page, play_to_end  # noqa: E402
from page_server import PageServer  # noqa: E402


def p(values, q):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, math.ceil(q * len(ordered)) - 1))]


def task_seconds(page):
    metrics = page.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
    return next(m["value"] for m in metrics if m["name"] == "TaskDuration")


def main():
    binary, web_dir, assets_dir = sys.argv[1:4]
    matches = int(os.environ.get("WEB_BENCH_MATCHES", "3"))
    server = PageServer(binary, web_dir, assets_dir)
    a, b = Page(), Page()
    try:
        a.open(server.url)
        a.wait(lambda s: s["state"] == "start", "the start page")
        a.click("menu-friend")
        a.click("create")
        a.wait(lambda s: s["state"] == "waiting", "waiting")
        link = a.text("share-link")
        b.open(link)
        b.wait(lambda s: s["state"] in ("mulligan", "play"), "the friend seated")
        first_table = b.driver.execute_script(
            "const m = performance.getEntriesByName('kestrava-first-table'); return m.length ? m[0].startTime : -1")
        page_bytes = b.driver.execute_script(
            "const n = performance.getEntriesByType('navigation')[0];"
            "const r = performance.getEntriesByType('resource').filter(e => /\\/app-[^/]*\\.(js|css)$/.test(e.name));"
            "return [n, ...r].reduce((sum, e) => sum + (e.transferSize || e.encodedBodySize), 0)")

        # The idle table: both seated, nothing moving.
        a.wait(lambda s: s["state"] in ("mulligan", "play"), "the creator's table")
        time.sleep(1.0)
        a.driver.execute_cdp_cmd("Performance.enable", {})
        t0, busy0 = time.monotonic(), task_seconds(a)
        time.sleep(5.0)
        t1, busy1 = time.monotonic(), task_seconds(a)
        idle_pct = 100.0 * (busy1 - busy0) / (t1 - t0)

        for n in range(matches):
            play_to_end([a, b])
            if n + 1 < matches:
                for page in (a, b):
                    page.click("again")
                for page in (a, b):
                    page.wait(lambda s: s["state"] in ("mulligan", "play"), "the next match")

        # The empty probe on the same connection, ten a second (within the rate limit).
        for _ in range(100):
            a.driver.execute_script("window.kestravaMeasured.session().probe()")
            time.sleep(0.1)
        time.sleep(0.5)
        rtts, floors, frames, paint = [], [], [], []
        for page in (a, b):
            moves, probes, stamps = page.driver.execute_script(
                "const s = window.kestravaMeasured.session();"
                "return [s.trips.moves, s.trips.probes, window.kestravaMeasured.frames]")
            rtts += moves
            if page is a:
                floors += probes
            # Gaps between frames that follow each other while something moves.
            for (t_prev, _), (t_next, _) in zip(stamps, stamps[1:]):
                if t_next - t_prev < 100:
                    frames.append(t_next - t_prev)
            paint += [work for _, work in stamps]
        print(f"web-bench: page_kib={page_bytes / 1024:.1f} first_table_ms={first_table:.0f} "
              f"frame_ms_p95={p(frames, 0.95):.1f} idle_cpu_pct={idle_pct:.2f} "
              f"server_rtt_ms_p99={p(rtts, 0.99):.2f} floor_ms_p99={p(floors, 0.99):.2f} "
              f"paint_ms_p95={p(paint, 0.95):.2f} server_rtt_ms_p50={p(rtts, 0.5):.2f} floor_ms_p50={p(floors, 0.5):.2f} frames={len(frames)} moves={len(rtts)} probes={len(floors)}")
    finally:
        a.close()
        b.close()
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
