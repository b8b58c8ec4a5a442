#!/usr/bin/env python3
"""Takes the browser page's screenshots for the docs: the start page, a match, the enlarged card,
the rules page and the upright phone table, into DIR/web-*.png.

Usage: screenshots.py SERVER_BINARY WEB_DIR ASSETS_DIR DIR
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Page  # noqa: E402
from page_server import PageServer  # noqa: E402


def settle(page):
    # Wait until nothing moves: the page shows its legal moves only then, or the match waits.
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if page.driver.execute_script("return document.body.dataset.legal || ''") or page.body("state") in ("waiting", "decided"):
            break
        time.sleep(0.05)
    time.sleep(0.6)


def main():
    binary, web_dir, assets_dir, out = sys.argv[1:5]
    os.makedirs(out, exist_ok=True)
    server = PageServer(binary, web_dir, assets_dir)
    a, b = Page(1280, 860), Page(390, 844, touch=True)
    try:
        a.open(server.url)
        a.wait(lambda s: s["state"] == "start", "start")
        a.click("menu-friend")
        time.sleep(0.3)
        a.screenshot(os.path.join(out, "web-start.png"))
        a.click("create")
        a.wait(lambda s: s["state"] == "waiting", "waiting")
        b.open(a.text("share-link"))
        b.wait(lambda s: s["state"] in ("mulligan", "play"), "joined")
        # Both confirm the mulligan, then the creator plays a card, so the table has a history.
        a.wait(lambda s: "confirm" in s["legal"], "mulligan")
        a.key("\ue007")
        b.wait(lambda s: "confirm" in s["legal"], "mulligan")
        x, y = b.targets()["confirm"]
        b.tap_canvas(x, y)
        s = a.wait(lambda s: "end" in s["legal"], "the first turn")
        plays = [m for m in s["legal"].split(",") if m.startswith("play ")]
        if plays:
            a.key(str(int(plays[0].split()[1]) + 1))
        settle(a)
        a.screenshot(os.path.join(out, "web-match.png"))
        x, y = a.targets()["slot 0"]
        a.tap_canvas(x, y, long_press=True)
        time.sleep(0.6)
        a.screenshot(os.path.join(out, "web-zoom.png"))
        a.tap_canvas(x, y)
        settle(b)
        b.screenshot(os.path.join(out, "web-phone.png"))
        a.click("table-rules")
        # The cards, below the few paragraphs, once the card table has come.
        deadline = time.monotonic() + 10
        while not a.driver.execute_script("return document.querySelectorAll('#rules-body .kind img').length"):
            if time.monotonic() > deadline:
                break
            time.sleep(0.1)
        a.driver.execute_script(
            "const h = [...document.querySelectorAll('#rules-body h3')].pop(); h.scrollIntoView();")
        time.sleep(1.0)
        a.screenshot(os.path.join(out, "web-rules.png"))
    finally:
        a.close()
        b.close()
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
