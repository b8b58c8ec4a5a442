"""Headless Chromium pages for the browser tests, and a player that plays a page to the end.

Each page is its own browser with a fresh profile, so two pages are two players. The page
publishes its state on <body> (data-state, data-legal, data-seat, data-winner) and where each
card and button lies on the canvas (data-targets); the player waits on those and acts through
real mouse clicks, touches or keys.
"""

import json
import os
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.common.exceptions import SessionNotCreatedException

STEP_TIMEOUT = 60.0


class Failure(Exception):
    pass


class Page:
    def __init__(self, width=1280, height=860, touch=False, frames=False):
        self.profile = tempfile.mkdtemp(prefix="kestrava-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = os.environ.get("CHROMIUM", "/usr/bin/chromium")
        for arg in ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--disable-extensions",
                    "--autoplay-policy=no-user-gesture-required", f"--user-data-dir={self.profile}",
                    f"--window-size={width},{height}"]:
            options.add_argument(arg)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        if frames:
            # The DevTools network events in chromedriver's performance log: every WebSocket frame
            # the page receives, as Chromium saw it on the wire.
            options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
        if touch:
            options.add_experimental_option("mobileEmulation", {
                "deviceMetrics": {"width": width, "height": height, "pixelRatio": 2.0, "touch": True},
                "userAgent": "Mozilla/5.0 (Linux; Android 14) Mobile"})
        # A loaded machine now and then makes Chromium miss chromedriver's start-up deadline; that
        # is the browser not starting, not the page failing, so it is tried once more.
        for attempt in (1, 2):
            service = Service(os.environ.get("CHROMEDRIVER", "/usr/bin/chromedriver"))
            try:
                self.driver = webdriver.Chrome(service=service, options=options)
                break
            except SessionNotCreatedException as e:
                if attempt == 2:
                    raise
                print(f"browser: Chromium did not start ({e.msg.splitlines()[0] if e.msg else e}); trying again",
                      file=sys.stderr)
        self.driver.set_page_load_timeout(30)
        self.touch = touch

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def open(self, url):
        self.driver.get(url)

    def body(self, name):
        return self.driver.execute_script("return document.body.dataset[arguments[0]] || ''", name)

    def state(self):
        return self.driver.execute_script(
            "const b = document.body.dataset; return {state: b.state || '', legal: b.legal || '', "
            "seat: b.seat || '', winner: b.winner || '', turn: b.turn || '', link: b.link || '', "
            "code: b.code || '', layout: b.layout || '', current: b.current || '', thinking: b.thinking || ''}")

    def wait(self, condition, what, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            s = self.state()
            if condition(s):
                return s
            time.sleep(0.05)
        raise Failure(f"waited {timeout:.0f} s for {what}; the page shows {self.state()}")

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).text

    def targets(self):
        return json.loads(self.driver.execute_script("return document.getElementById('board').dataset.targets || '{}'"))

    def tap_canvas(self, x, y, long_press=False):
        """A mouse click, or a touch with a touch page, at (x, y) CSS pixels of the canvas."""
        canvas = self.driver.find_element(By.ID, "board")
        size = canvas.size
        dx = int(x - size["width"] / 2)
        dy = int(y - size["height"] / 2)
        if self.touch:
            builder = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
            builder.pointer_action.move_to(canvas, dx, dy).pointer_down()
            if long_press:
                builder.pointer_action.pause(0.8)
            builder.pointer_action.pointer_up()
            builder.perform()
        elif long_press:
            ActionChains(self.driver).move_to_element_with_offset(canvas, dx, dy).context_click().perform()
        else:
            ActionChains(self.driver).move_to_element_with_offset(canvas, dx, dy).click().perform()

    def key(self, keys):
        self.driver.find_element(By.ID, "board").send_keys(keys)

    def received_frames(self):
        """The text of each WebSocket frame the page received since the last call, in order
        (needs frames=True)."""
        texts = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") == "Network.webSocketFrameReceived":
                texts.append(message["params"]["response"]["payloadData"])
        return texts

    def storage(self):
        """Everything the page's origin keeps in the browser: localStorage and sessionStorage
        (key to value), the names of its IndexedDB databases, and its cookies."""
        kept = self.driver.execute_script(
            "const all = (s) => Object.fromEntries(Object.keys(s).map((k) => [k, s.getItem(k)]));"
            "return [all(localStorage), all(sessionStorage)]")
        databases = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "indexedDB.databases().then((d) => done(d.map((x) => x.name)), () => done(['?']))")
        return {"local": kept[0], "session": kept[1], "indexeddb": databases, "cookies": self.driver.get_cookies()}

    def screenshot(self, path):
        self.driver.save_screenshot(path)


def choose(legal):
    """The move to make from the page's legal list: confirm the mulligan, play the first card
    allowed, else end the turn."""
    moves = [m for m in legal.split(",") if m]
    for wanted in ("confirm",):
        if wanted in moves:
            return wanted
    plays = [m for m in moves if m.startswith("play ")]
    if plays:
        return plays[0]
    if "end" in moves:
        return "end"
    return moves[0] if moves else None


def act(page, move, by="mouse"):
    """Makes `move` through the page's input: a click/touch on its target, or its key."""
    if by == "keys":
        if move in ("confirm", "end"):
            page.key(Keys.ENTER)
        else:
            page.key(str(int(move.split()[1]) + 1))
        return
    targets = page.targets()
    if move in ("confirm", "end"):
        x, y = targets[move]
    else:
        x, y = targets[f"slot {move.split()[1]}"]
    page.tap_canvas(x, y)


def play_step(page, by="mouse"):
    """If the page may move now, makes one move and waits until the page took it; returns
    whether it moved."""
    s = page.state()
    if s["state"] == "decided" or not s["legal"]:
        return False
    move = choose(s["legal"])
    if move is None:
        return False
    before = s["legal"]
    act(page, move, by)
    # The page shows nothing legal while the answer is awaited and the cards move.
    deadline = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < deadline:
        now = page.state()
        if now["state"] == "decided" or now["legal"] != before or now["turn"] != s["turn"]:
            return True
        time.sleep(0.03)
    raise Failure(f"the page did not take {move}; it shows {page.state()}")


def play_to_end(pages, by=None, on_turn=None, max_moves=4000):
    """Plays every page until each shows the decided match; `by` maps a page to its input."""
    by = by or {}
    moves = 0
    idle_since = time.monotonic()
    while True:
        states = [p.state() for p in pages]
        if all(s["state"] == "decided" for s in states):
            return states
        moved = False
        for p in pages:
            if play_step(p, by.get(p, "mouse")):
                moved = True
                moves += 1
                if on_turn:
                    on_turn(p, moves)
        if moves > max_moves:
            raise Failure(f"no end after {moves} moves")
        if moved:
            idle_since = time.monotonic()
        elif time.monotonic() - idle_since > STEP_TIMEOUT:
            raise Failure(f"nobody could move for {STEP_TIMEOUT:.0f} s: {[p.state() for p in pages]}")
        else:
            time.sleep(0.03)
