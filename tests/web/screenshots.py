#!/usr/bin/env python3
"""Takes the browser page's screenshots for the docs: the start page, a match, the enlarged card,
the rules page, the upright phone table and a card sliding out of the game, into DIR/web-*.png.

Usage: screenshots.py SERVER_BINARY WEB_DIR ASSETS_DIR DIR
"""

import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Page, act, choose  # noqa: E402
from page_server import PageServer  # noqa: E402


def settle(page):
    # Wait until nothing moves: the page shows its legal moves only then, or the match waits.
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if page.driver.execute_script("return document.body.dataset.legal || ''") or page.body("state") in ("waiting", "decided"):
            break
        time.sleep(0.05)
    time.sleep(0.6)


def latest_view(page, view):
    """The newest view among the messages the page received since the last call (or `view`)."""
    for frame in page.received_frames():
        message = json.loads(frame) if frame else {}
        if message.get("type") == "snapshot":
            view = message["view"]
        elif message.get("type") == "update" and message["steps"]:
            view = message["steps"][-1]["view"]
    return view


def discard_shot(binary, web_dir, assets_dir, path):
    """A seeded match against the easy computer, played until the page may play 奇袭: the picture
    is taken as the card it costs slides out of the hand, after the play has shown."""
    server = PageServer(binary, web_dir, assets_dir, env={"KESTRAVA_SERVER_SEED": "3"})
    page = Page(1280, 860, frames=True)
    view = None
    try:
        page.open(server.url)
        page.wait(lambda s: s["state"] == "start", "start")
        page.click("menu-computer")
        page.driver.find_element("css selector", 'input[name="level"][value="easy"]').click()
        page.click("start-computer")
        for _ in range(200):
            s = page.wait(lambda s: s["legal"] or s["state"] == "decided", "a move", timeout=60)
            if s["state"] == "decided":
                break
            view = latest_view(page, view)
            legal = s["legal"].split(",")
            raids = [i for i, c in enumerate(view["hand"]) if c["kind"] == "raid" and f"play {i}" in legal]
            if raids and len(view["hand"]) > 2:
                act(page, f"play {raids[0]}")
                # The play lasts 0.8 s; a fifth of the slide later the card is still in sight.
                time.sleep(0.93)
                page.screenshot(path)
                return
            move = choose(s["legal"])
            act(page, move)
            page.wait(lambda x: x["legal"] != s["legal"] or x["turn"] != s["turn"] or x["state"] == "decided",
                      f"the page to take {move}", timeout=30)
        print("screenshots: the seeded match gave the page no 奇袭 to play", file=sys.stderr)
    finally:
        page.close()
        server.stop()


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
    discard_shot(binary, web_dir, assets_dir, os.path.join(out, "web-discard.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
