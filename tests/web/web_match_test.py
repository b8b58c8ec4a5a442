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
           while the server has no computer opponent); in one match the page is reloaded and
           must go on saying 电脑思考中… whenever it is the computer's move

  desktop  a page creates a match and the desktop game joins it by its code (kestrava --join, a
           real window on a private Xvfb, clicked with xdotool as the real-window tests do); they
           play to the end, and the page's winner is the one the window shows and prints
           (GAME_BINARY names the desktop game; the server is seeded with KESTRAVA_SERVER_SEED)

  redeal   hidden information stays hidden in the page's messages: two servers seeded alike deal
           apart what the creator's seat cannot see (KESTRAVA_SERVER_REDEAL: the other hand, the
           deck below its next cards, the generator); the creator's page makes its mulligan marks
           and both seats end turns; every WebSocket frame the page receives (Chromium's DevTools
           log) must be the same bytes with either deal, and the browser keeps nothing but the
           seat's code and token and the settings (no cookie, no IndexedDB, nothing of seat 1)

Usage: web_match_test.py SCENARIO SERVER_BINARY WEB_DIR ASSETS_DIR [GAME_BINARY]
"""

import json
import os
import re
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from browser import Failure, Page, act, play_step, play_to_end  # noqa: E402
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
            moves = 0
            # In one match the page is reloaded after its third move: the resumed table must still
            # say that the computer is thinking whenever it is the computer's move.
            reload_at = 3 if level == "normal" else None
            thinking_seen = 0
            while True:
                s = page.state()
                if s["state"] == "decided":
                    break
                if reload_at is not None and moves > reload_at:
                    computer_to_move = s["state"] in ("mulligan", "play") and s["current"] not in ("", s["seat"])
                    if computer_to_move and s["thinking"] != "1":
                        raise Failure(f"after the reload the page does not say the computer is thinking: {s}")
                    thinking_seen += computer_to_move
                if play_step(page):
                    moves += 1
                    if moves == reload_at and page.state()["state"] != "decided":
                        page.driver.refresh()
                        page.wait(lambda s: s["link"] == "seated" and s["state"] in ("mulligan", "play", "decided"),
                                  "the computer's match resumed after a reload")
                        moves += 1
                else:
                    time.sleep(0.05)
                if time.monotonic() > deadline:
                    raise Failure(f"the {level} computer's match did not end")
            if reload_at is not None and moves > reload_at and not thinking_seen:
                raise Failure("after the reload the computer never was seen to move")
            note = f", reloaded after move {reload_at}, 电脑思考中… shown {thinking_seen} times" if reload_at and moves > reload_at else ""
            print(f"web_match_test computer: {level}, first {first}: decided, winner {page.state()['winner']}{note}")
            page.click("end-menu")
    finally:
        page.close()
    return 0


REDEAL_SEED = "7"
REDEAL_SALTS = (11, 13)
# The deck's next cards stay in place under either deal: both seats draw the same while they end
# turns, so the creator's page may tell the deals apart by nothing it is sent.
REDEAL_KEPT = int(os.environ.get("WEB_REDEAL_KEPT", "24"))  # 0 shows the check failing: the draws differ
REDEAL_TURNS = 8
START_TIME = re.compile(r"游戏开始时间: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d")


class Frames:
    """The frames a page received, gathered from its DevTools log as they come."""

    def __init__(self, page):
        self.page = page
        self.texts = []

    def gather(self):
        self.texts += [t for t in self.page.received_frames() if t]  # the empty probe answers aside
        return self.texts

    def answered(self, count):
        """Waits until the page has received more than `count` answers to its moves."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if sum('"id":' in t for t in self.gather()) > count:
                return
            time.sleep(0.05)
        raise Failure(f"the page's move was not answered; it received {self.texts[-3:]}")


def redeal_run(binary, web_dir, assets_dir, salt):
    """One match on a server with `salt`'s deal: returns (the creator's frames, its storage,
    seat 1's first hand, the tokens of both seats)."""
    env = {"KESTRAVA_SERVER_SEED": REDEAL_SEED, "KESTRAVA_SERVER_REDEAL": f"0 {salt} {REDEAL_KEPT}"}
    server = PageServer(binary, web_dir, assets_dir, extra=["--grace", "60"], env=env)
    a, b = Page(frames=True), Page(frames=True)
    try:
        create_and_join(a, b, server)
        seen = {a: Frames(a), b: Frames(b)}

        def move(page, what):
            before = sum('"id":' in t for t in seen[page].gather())
            act(page, what)
            seen[page].answered(before)

        # The creator marks a card and takes the mark back (the view shows its marks), then
        # confirms with nothing marked; seat 1 confirms its hand as dealt.
        a.wait(lambda s: "toggle 1" in s["legal"].split(","), "the creator's mulligan")
        for what in ("toggle 1", "toggle 1", "confirm"):
            move(a, what)
            a.wait(lambda s: s["legal"] != "" or s["current"] != "0", f"the page after {what}")
        b.wait(lambda s: "confirm" in s["legal"].split(","), "seat 1's mulligan")
        move(b, "confirm")
        for turn in range(REDEAL_TURNS):
            page = (a, b)[turn % 2]
            s = page.wait(lambda s: s["state"] == "play" and s["legal"] != "", f"turn {turn + 1}'s seat able to move")
            if "end" not in s["legal"].split(","):
                raise Failure(f"turn {turn + 1}: the seat cannot end its turn ({s['legal']})")
            move(page, "end")
            page.wait(lambda s: s["current"] != str(turn % 2) or s["state"] == "decided", f"turn {turn + 1}'s end")
        (a if REDEAL_TURNS % 2 == 0 else b).wait(lambda s: s["legal"] != "", "the last turn's end in the page")
        frames_a, frames_b = seen[a].gather(), seen[b].gather()
        tokens = [json.loads(t)["token"] for t in (frames_a[0], frames_b[0])]
        first_b = next(json.loads(t) for t in frames_b if '"snapshot"' in t)
        return frames_a, a.storage(), first_b["view"]["hand"], tokens
    finally:
        a.close()
        b.close()
        if server.stop() != 0:
            raise Failure(f"the server stopped with an error (its log: {server.log_path})")


def check_storage(kept, tokens):
    if kept["session"] or kept["indexeddb"] or kept["cookies"]:
        raise Failure(f"the browser keeps more than localStorage: {kept}")
    if not set(kept["local"]) <= {"kestrava.seat", "kestrava.settings"} or "kestrava.seat" not in kept["local"]:
        raise Failure(f"localStorage holds {sorted(kept['local'])}")
    seat = json.loads(kept["local"]["kestrava.seat"])
    if set(seat) != {"code", "token", "computer"} or seat["token"] != tokens[0]:
        raise Failure(f"the kept seat {seat} is not the creator's own code and token")
    settings = json.loads(kept["local"].get("kestrava.settings", "{}"))
    if not set(settings) <= {"muted", "volume", "music"}:
        raise Failure(f"the kept settings hold {settings}")
    if tokens[1] in json.dumps(kept):
        raise Failure("the browser keeps the other seat's token")


def scenario_redeal(binary, web_dir, assets_dir):
    runs = [redeal_run(binary, web_dir, assets_dir, salt) for salt in REDEAL_SALTS]
    (frames_1, kept_1, hand_1, tokens_1), (frames_2, kept_2, hand_2, tokens_2) = runs
    if hand_1 == hand_2:
        raise Failure(f"the two deals gave seat 1 the same hand {hand_1}: nothing hidden was dealt apart")
    for kept, tokens in ((kept_1, tokens_1), (kept_2, tokens_2)):
        check_storage(kept, tokens)
    # The start time in the log is the clock's, not the deal's: it is the one part left out.
    same = [START_TIME.sub("游戏开始时间: -", t) for t in frames_1], [START_TIME.sub("游戏开始时间: -", t) for t in frames_2]
    if same[0] != same[1]:
        first = next(i for i, (x, y) in enumerate(zip(*same)) if x != y) if len(same[0]) == len(same[1]) else None
        where = f"frame {first}: {same[0][first]!r} against {same[1][first]!r}" if first is not None else \
            f"{len(same[0])} frames against {len(same[1])}"
        raise Failure(f"the creator's page was sent different bytes under the two deals: {where}")
    if len(frames_1) < 10 or not any('"draw"' in t and '"card"' in t for t in frames_1):
        raise Failure(f"the comparison covered too little: {len(frames_1)} frames, no draw of the page's own")
    apart = sum(x != y for x, y in zip(hand_1, hand_2))
    print(f"web_match_test redeal: {len(frames_1)} frames ({sum(map(len, frames_1))} bytes) the same under two "
          f"deals that gave seat 1 {apart} of its {len(hand_1)} cards apart; the browser keeps only "
          f"{sorted(kept_1['local'])}")


VICTORY_RE = re.compile(r"^恭喜玩家([12])获胜!$")
DRAW_LINE = "双方都已无牌可出，也无法再抽牌，本局以平局结束。"
DESKTOP_TURN_CAP = 200


def desktop_result(game):
    """The end as the desktop game printed it last: "0"/"1" for the winning seat, "draw", or None."""
    lines = game.stdout().splitlines()
    if not lines:
        return None
    if lines[-1] == DRAW_LINE:
        return "draw"
    found = VICTORY_RE.match(lines[-1])
    return str(int(found.group(1)) - 1) if found else None


def scenario_desktop(server, game_binary):
    import window_driver as wd

    def window_check(condition, message, frame=None):
        if not condition:
            raise Failure(message + (f" (the window's last screenshot: {save(frame)})" if frame else ""))

    def save(frame):
        path = os.path.join(tempfile.mkdtemp(prefix="kestrava-web-desktop-"), "window.png")
        frame.save_png(path)
        return path

    page = Page()
    state_home = tempfile.mkdtemp(prefix="kestrava-web-desktop-state-")
    try:
        with wd.XServer() as xserver:
            started(page, server)
            page.click("menu-friend")
            page.click("create")
            code = page.wait(lambda s: s["state"] == "waiting", "the creator waiting for the desktop game")["code"]
            join = ("--join", f"127.0.0.1:{server.port}", code)
            with wd.Game(game_binary, xserver, args=join, env={"XDG_STATE_HOME": state_home}) as game:
                table = wd.Table(game, log=lambda line: None)
                try:
                    page.wait(lambda s: s["state"] == "mulligan" and "confirm" in s["legal"].split(","),
                              "玩家1's mulligan in the page once the desktop game joined")
                    # The window shows 玩家2's five cards and 玩家1's four backs, and no confirm
                    # button while 玩家1 makes its mulligan in the page.
                    table.wait_for(lambda f: table.hand_size(f) == 5 and table.backs(f) == 4,
                                   "玩家2's dealt hand in the window", timeout=30)
                    frame = table.still()
                    window_check(table.hand_size(frame) == 5 and table.backs(frame) == 4 and
                                 not table.confirm_shown(frame),
                                 "the window should show 5 cards, 4 backs and no confirm button during 玩家1's "
                                 "mulligan", frame)
                    if not play_step(page):
                        raise Failure("the page did not confirm its mulligan")
                    frame = table.wait_for(table.confirm_shown, "玩家2's mulligan in the window", timeout=20)
                    table.remember_player(2, frame)
                    game.click(wd.CONFIRM_CLICK)
                    page.wait(lambda s: s["state"] == "play" and s["legal"] != "", "玩家1's first turn in the page")
                    frame = table.wait_for(lambda f: not table.confirm_shown(f), "the window after its mulligan")
                    frame = table.still()
                    window_check(frame.region(*wd.PLAYER_LINE) != table.player_lines[2],
                                 "the window still shows 玩家2 to move on 玩家1's first turn", frame)
                    table.remember_player(1, frame)
                    page_moves = window_turns = 0
                    while True:
                        s = page.state()
                        if s["state"] == "decided":
                            break
                        if s["legal"]:
                            play_step(page)
                            page_moves += 1
                            continue
                        if s["state"] == "play" and s["current"] == "1":
                            frame = table.wait_for(
                                lambda f: table.victory(f) or (table.current_player(f) == 2 and table.button_idle(f)),
                                "玩家2's turn in the window", timeout=30)
                            if table.victory(frame):
                                break
                            player, _, frame = table.play_turn()
                            window_turns += 1
                            if table.victory(frame):
                                break
                            window_check(player == 2, f"the window played a turn of 玩家{player}", frame)
                            page.wait(lambda s: s["current"] == "0" or s["state"] == "decided",
                                      "the page seeing 玩家2's turn end")
                            if window_turns > DESKTOP_TURN_CAP:
                                raise Failure(f"no end after {window_turns} of the window's turns")
                            continue
                        time.sleep(0.03)
                    end = page.wait(lambda s: s["state"] == "decided", "the decided match in the page")
                    frame = table.wait_for(table.victory, "the end screen in the window", timeout=30)
                    deadline = time.monotonic() + 20
                    while desktop_result(game) is None and time.monotonic() < deadline:
                        time.sleep(0.1)
                    printed = desktop_result(game)
                    if printed != end["winner"]:
                        raise Failure(f"the page shows winner {end['winner']!r} but the desktop game printed "
                                      f"{game.stdout().splitlines()[-3:]}")
                    game.request_close()
                    status = game.wait_exit(10)
                    if status != 0:
                        raise Failure(f"the desktop game exited with status {status}; stderr: {game.stderr()}")
                except wd.DriveError as error:
                    raise Failure(f"{error}" + (f" (the window's last screenshot: {save(error.frame)})"
                                                if error.frame is not None else ""))
        winner = "a draw" if end["winner"] == "draw" else f"玩家{int(end['winner']) + 1} won"
        print(f"web_match_test desktop: match {code}: the page and the desktop window played to the end "
              f"({page_moves} page moves, {window_turns} window turns), both show {winner}")
    finally:
        page.close()
        shutil.rmtree(state_home, ignore_errors=True)


def main():
    if len(sys.argv) not in (5, 6):
        print(__doc__, file=sys.stderr)
        return 2
    scenario, binary, web_dir, assets_dir = sys.argv[1:5]
    game_binary = sys.argv[5] if len(sys.argv) == 6 else None
    run = {"link": scenario_link, "reload": scenario_reload, "phone": scenario_phone,
           "restart": scenario_restart, "tabs": scenario_tabs, "computer": scenario_computer,
           "desktop": lambda server: scenario_desktop(server, game_binary)}.get(scenario)
    if scenario == "redeal":
        try:
            return scenario_redeal(binary, web_dir, assets_dir) or 0
        except Failure as failure:
            print(f"web_match_test redeal: FAILED: {failure}", file=sys.stderr)
            return 1
    if scenario == "desktop" and not game_binary:
        print("web_match_test desktop: name the desktop game (GAME_BINARY)", file=sys.stderr)
        return 2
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
