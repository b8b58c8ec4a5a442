#!/usr/bin/env python3
"""The browser page against the real match server, in headless Chromium.

  link     two pages: one creates a match and shares its link, the other opens the link and takes
           the free seat; they play to the end (one by keys, one by mouse), agree on the winner,
           and both ask for 再来一局, which starts the next match
  reload   a page reloads in the middle of a match, comes back in its own seat, and both finish;
           the browser keeps nothing but the seat's code and token and the sound settings
  phone    a 390 x 844 touch page takes the upright table and plays by touch (a long press
           enlarges a card, a tap closes it) against a desktop-sized page
  restart  the server (keeping its matches on disk) is killed with SIGKILL mid-match and started
           again on its port; both pages reconnect by themselves, resume and finish
  tabs     the link opened in a second tab of the creator's own browser takes the free seat, not
           the creator's, though the browser keeps the creator's token for that very match
  computer a page plays the server's computer at each level to the end (skipped, status 77,
           while the server has no computer opponent)

Usage: web_match_test.py SCENARIO SERVER_BINARY WEB_DIR ASSETS_DIR
"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Failure, Page, play_step, play_to_end  # noqa: E402
from page_server import PageServer  # noqa: E402

SKIP = 77


def started(page, server):
    page.open(server.url)
    page.wait(lambda s: s["state"] == "start", "the start page")


def create_and_join(a, b, server):
    """a creates a match with a friend; b opens the shared link. Returns the code."""
    started(a, server)
    a.click("menu-friend")
    a.click("create")
    s = a.wait(lambda s: s["state"] == "waiting", "the creator waiting for a second player")
    link = a.text("share-link")
    expected = f"{server.url}#{s['code']}"
    if link != expected:
        raise Failure(f"the shared link is {link!r}, expected {expected!r}")
    b.open(link)
    b.wait(lambda s: s["state"] in ("mulligan", "play") and s["seat"] == "1", "the friend seated by the link")
    a.wait(lambda s: s["state"] in ("mulligan", "play"), "the creator seeing the friend")
    return s["code"]


def agree(states):
    winners = {s["winner"] for s in states}
    if len(winners) != 1 or "" in winners:
        raise Failure(f"the pages disagree on the end: {states}")
    return winners.pop()


def scenario_link(server):
    a, b = Page(), Page()
    try:
        code = create_and_join(a, b, server)
        states = play_to_end([a, b], by={a: "keys", b: "mouse"})
        agree(states)
        for p in (a, b):
            p.click("again")
        for p in (a, b):
            p.wait(lambda s: s["state"] in ("mulligan", "play") and s["code"] == code, "the next match after 再来一局")
        print(f"web_match_test link: match {code} decided ({states[0]['winner']}), 再来一局 started the next")
    finally:
        a.close()
        b.close()


def storage_keys(page):
    return page.driver.execute_script(
        "return [Object.keys(localStorage).sort(), Object.keys(sessionStorage).sort(), "
        "localStorage.getItem('kestrava.seat')]")


def scenario_reload(server):
    a, b = Page(), Page()
    try:
        code = create_and_join(a, b, server)
        reloaded = []

        def reload_once(page, moves):
            if reloaded or page is not b or moves < 4:
                return
            s = b.state()
            if s["state"] == "decided":
                return
            local, session, kept = storage_keys(b)
            if local != ["kestrava.seat", "kestrava.settings"] and local != ["kestrava.seat"]:
                raise Failure(f"the browser keeps {local} in localStorage")
            if session:
                raise Failure(f"the browser keeps {session} in sessionStorage")
            if code not in kept:
                raise Failure(f"the kept seat {kept} is not this match's")
            b.driver.refresh()
            back = b.wait(lambda s: s["link"] == "seated" and s["state"] not in ("connecting", ""), "the seat after the reload")
            if back["seat"] != "1" or back["code"] != code:
                raise Failure(f"after the reload the page holds {back}, expected seat 1 of {code}")
            reloaded.append(back)

        states = play_to_end([a, b], on_turn=reload_once)
        agree(states)
        if not reloaded:
            # The deal ended the match before the fourth move: reload the decided match instead.
            b.driver.refresh()
            b.wait(lambda s: s["state"] == "decided" and s["seat"] == "1", "the decided match after a reload")
        when = f"at turn {reloaded[0]['turn']}" if reloaded else "after its end"
        print(f"web_match_test reload: match {code} resumed after a reload {when} and was decided")
    finally:
        a.close()
        b.close()


def scenario_phone(server):
    a, b = Page(), Page(width=390, height=844, touch=True)
    try:
        create_and_join(a, b, server)
        s = b.state()
        if s["layout"] != "tall":
            raise Failure(f"the phone page shows the {s['layout']} table")
        # A long press enlarges the card under the finger, a tap closes it.
        b.wait(lambda s: bool(b.targets().get("slot 0")), "a card in the phone's hand")
        x, y = b.targets()["slot 0"]
        b.tap_canvas(x, y, long_press=True)
        deadline = time.monotonic() + 10
        while b.body("zoom") != "open":
            if time.monotonic() > deadline:
                raise Failure("a long press did not enlarge the card")
            time.sleep(0.05)
        b.tap_canvas(x, y)
        while b.body("zoom") == "open":
            if time.monotonic() > deadline:
                raise Failure("a tap did not close the enlarged card")
            time.sleep(0.05)
        states = play_to_end([a, b], by={b: "mouse"})
        agree(states)
        print("web_match_test phone: the upright table played a match by touch to its end")
    finally:
        a.close()
        b.close()


def scenario_restart(server):
    a, b = Page(), Page()
    try:
        code = create_and_join(a, b, server)
        killed = []

        def kill_once(page, moves):
            if killed or moves < 3 or any(p.state()["state"] == "decided" for p in (a, b)):
                return
            server.kill()
            for p in (a, b):
                p.wait(lambda s: s["link"] == "reconnecting", "the page counting down after the kill")
            server.start()
            for p in (a, b):
                p.wait(lambda s: s["link"] == "seated" and s["code"] == code, "the seat resumed after the restart")
            killed.append(moves)

        states = play_to_end([a, b], on_turn=kill_once)
        agree(states)
        when = f"after move {killed[0]}" if killed else "never: the deal ended the match first"
        print(f"web_match_test restart: match {code} survived kill -9 ({when}) and was decided")
    finally:
        a.close()
        b.close()


def scenario_tabs(server):
    page = Page()
    try:
        started(page, server)
        page.click("menu-friend")
        page.click("create")
        s = page.wait(lambda s: s["state"] == "waiting", "the creator waiting")
        link = page.text("share-link")
        first = page.driver.current_window_handle
        page.driver.switch_to.new_window("tab")
        page.open(link)
        second = page.wait(lambda s: s["link"] in ("seated", "lost") and s["seat"] not in ("", "-1"), "the second tab seated")
        if second["seat"] != "1" or second["code"] != s["code"]:
            raise Failure(f"the second tab holds {second}, expected seat 1 of {s['code']}")
        page.driver.switch_to.window(first)
        back = page.wait(lambda s: s["state"] in ("mulligan", "play", "lost"), "the creator's tab seeing the second player")
        if back["link"] != "seated" or back["seat"] != "0":
            raise Failure(f"the creator's tab lost its seat: {back}")
        print(f"web_match_test tabs: match {s['code']}: the second tab took seat 1, the creator kept seat 0")
    finally:
        page.close()


def scenario_computer(server):
    page = Page()
    try:
        for level, first in (("easy", "you"), ("normal", "computer"), ("hard", "you")):
            started(page, server)
            page.click("menu-computer")
            page.driver.find_element("css selector", f'input[name="level"][value="{level}"]').click()
            page.driver.find_element("css selector", f'input[name="first"][value="{first}"]').click()
            page.click("start-computer")
            # A server without a computer opponent refuses the create: the start page comes back
            # with the server's message.
            s = page.wait(lambda s: s["state"] in ("mulligan", "play", "lost") or
                          (s["state"] == "start" and page.text("start-message") != ""), "the computer's match")
            if s["state"] == "start":
                message = page.text("start-message")
                print(f"web_match_test computer: skipped, the server has no computer opponent ({message})")
                return SKIP
            want_seat = "0" if first == "you" else "1"
            if s["seat"] != want_seat:
                raise Failure(f"moving first={first} seated the page at {s['seat']}")
            deadline = time.monotonic() + 600
            while page.state()["state"] != "decided":
                if not play_step(page):
                    time.sleep(0.05)
                if time.monotonic() > deadline:
                    raise Failure(f"the {level} computer's match did not end")
            print(f"web_match_test computer: {level}, first {first}: decided, winner {page.state()['winner']}")
            page.click("end-menu")
    finally:
        page.close()
    return 0


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    scenario, binary, web_dir, assets_dir = sys.argv[1:]
    run = {"link": scenario_link, "reload": scenario_reload, "phone": scenario_phone,
           "restart": scenario_restart, "tabs": scenario_tabs, "computer": scenario_computer}.get(scenario)
    if not run:
        print(f"web_match_test: unknown scenario {scenario}", file=sys.stderr)
        return 2
    data = tempfile.mkdtemp(prefix="kestrava-web-data-") if scenario == "restart" else None
    server = PageServer(binary, web_dir, assets_dir, extra=["--grace", "60"], data_dir=data)
    try:
        result = run(server) or 0
    except Failure as failure:
        print(f"web_match_test {scenario}: FAILED: {failure} (the server's log: {server.log_path})", file=sys.stderr)
        result = 1
    finally:
        status = server.stop()
        if data:
            shutil.rmtree(data, ignore_errors=True)
    if status != 0 and result != 1:
        print(f"web_match_test {scenario}: FAILED: the server stopped with status {status} "
              f"(its log: {server.log_path})", file=sys.stderr)
        return 1
    return result


if __name__ == "__main__":
    sys.exit(main())
