#!/usr/bin/env python3
"""Plays the real game under a private Xvfb and saves screenshots of its window.

Usage: take_screenshots.py PATH/TO/kestrava OUTPUT_DIR [ASSET_DIR] [PREFIX]

  mulligan.png     玩家1's mulligan with one card selected
  zoom.png         a card of the hand enlarged by a right click
  revealed-hq.png  the table while a Headquarters lies face up
  victory.png      the victory screen, once the winning card has left

and, without a PREFIX, three of menu mode (`--menu`, under a window manager for the keys):

  menu.png         the start screen
  rules.png        the rules page (F1)
  hand-over.png    the curtain before 玩家2's mulligan

and, also without a PREFIX, one of a network match (`--host` on a free port):

  network-waiting-link.png  the host's table before 玩家2 has joined: the match's link and its
                            QR code, which zbarimg (zbar-tools) must read back as the printed link

Without ASSET_DIR the game runs without assets, so the pictures show its drawn fallbacks; with
it, that asset tree lies beside the game. PREFIX is put before each file name (e.g. "fallback-"). A match is played the
way the end-to-end test plays it; one that has not ended after MAX_TURNS is closed and a new
one is started.
"""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import window_driver as wd  # noqa: E402

MAX_TURNS = 300
MAX_MATCHES = 3


def take(executable, out_dir, xserver, assets, prefix):
    with wd.Game(executable, xserver, assets=assets) as game:
        if assets:
            table = wd.Table(game, background=wd.read_png(os.path.join(assets, "ui", "background.png")),
                             card_back=wd.read_png(os.path.join(assets, "ui", "card_back.png")))
        else:
            table = wd.Table(game)
        saved = {}

        def hq_shown(frame, sample, fallback_fill):
            if assets:  # the Headquarters picture covers the empty table there
                return not wd.close_to(frame.pixel(*sample), table.empty_table(*sample), 6)
            return wd.close_to(frame.pixel(*sample), fallback_fill)

        def save(name, frame):
            path = os.path.join(out_dir, prefix + name)
            frame.save_png(path)
            saved[name] = path
            print("saved %s" % path, flush=True)

        frame = table.wait_for(table.confirm_shown, "the mulligan's confirm button", timeout=30)
        table.remember_player(1, frame)
        table.game.click(wd.bottom_slot_click(1))
        save("mulligan.png", table.wait_for(
            lambda f: wd.close_to(f.pixel(wd.slot_x(1) - 2, wd.BOTTOM_ROW_Y - 2), wd.SELECTION_GREEN),
            "the selection frame", timeout=5))
        table.game.click(wd.CONFIRM_CLICK)
        table.remember_player(2, table.wait_for(
            lambda f: f.region(*wd.PLAYER_LINE) != table.player_lines[1], "玩家2's mulligan", timeout=5))
        table.game.click(wd.CONFIRM_CLICK)
        table.wait_for(lambda f: not table.confirm_shown(f) and table.current_player(f) == 1,
                       "the first turn", timeout=5)

        def on_idle(frame):
            if "zoom.png" not in saved and table.hand_size(frame) >= 2:
                table.game.click(wd.bottom_slot_click(1), button=3)
                table.wait_for(lambda f: f.rgb != frame.rgb, "the zoom overlay", timeout=5)
                save("zoom.png", table.still(span=0.3))
                table.game.click((600, 400))
                table.wait_for(lambda f: f.rgb == frame.rgb, "the zoom overlay to close", timeout=5)
            if "revealed-hq.png" not in saved and (
                    hq_shown(frame, wd.OWN_HQ_SAMPLE, wd.OWN_HQ_FILL)
                    or hq_shown(frame, wd.OPPONENT_HQ_SAMPLE, wd.OPPONENT_HQ_FILL)):
                save("revealed-hq.png", frame)

        for turn in range(MAX_TURNS):
            player, plays, frame = table.play_turn(on_idle=on_idle)
            if table.victory(frame):
                print("victory after %d turns" % (turn + 1), flush=True)
                save("victory.png", table.still())
                table.game.click((600, 600))
                game.wait_exit(5)
                return saved
        print("no victory in %d turns; starting a new match" % MAX_TURNS, flush=True)
        return saved


MENU_CURTAIN = (28, 36, 48)
RULES_PANEL = (40, 50, 64)


def take_menu(executable, out_dir, assets):
    with wd.XServer(window_manager=True) as xserver, wd.Game(executable, xserver, args=("--menu",),
                                                             assets=assets) as game:
        table = wd.Table(game)

        def save(name, frame):
            path = os.path.join(out_dir, name)
            frame.save_png(path)
            print("saved %s" % path, flush=True)

        save("menu.png", table.wait_for(lambda f: wd.close_to(f.pixel(20, 20), MENU_CURTAIN),
                                        "the start screen", timeout=30))
        game.key("F1")
        save("rules.png", table.wait_for(lambda f: wd.close_to(f.pixel(10, 10), RULES_PANEL), "the rules page"))
        game.key("Escape")
        game.key("Return")  # 双人同屏
        table.wait_for(table.confirm_shown, "玩家1's mulligan")
        game.key("Return")  # 玩家1 confirms: the curtain for 玩家2
        save("hand-over.png", table.wait_for(
            lambda f: wd.close_to(f.pixel(20, 20), MENU_CURTAIN) and wd.close_to(f.pixel(600, 700), MENU_CURTAIN),
            "the hand-over curtain"))
        game.request_close()
        game.wait_exit(10)


LINK_LINE = re.compile(r"^对局码 \S+ 地址 \S+ 链接 (\S+)$")


def take_network_waiting(executable, out_dir, assets):
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    state_home = tempfile.mkdtemp(prefix="kestrava-screenshots-state-")
    with wd.XServer() as xserver, wd.Game(executable, xserver, args=("--host", "--port", str(port)),
                                          assets=assets, env={"XDG_STATE_HOME": state_home}) as game:
        if assets:
            table = wd.Table(game, background=wd.read_png(os.path.join(assets, "ui", "background.png")),
                             card_back=wd.read_png(os.path.join(assets, "ui", "card_back.png")))
        else:
            table = wd.Table(game)
        table.wait_for(lambda f: table.hand_size(f) == 4, "the host's dealt hand", timeout=30)
        lines = game.stdout().splitlines()
        found = LINK_LINE.match(lines[0]) if lines else None
        if not found:
            raise wd.DriveError("the host printed no match-code line with a link: %r" % lines)
        path = os.path.join(out_dir, "network-waiting-link.png")
        table.still(span=0.5).save_png(path)
        print("saved %s" % path, flush=True)
        game.request_close()
        game.wait_exit(10)
    shutil.rmtree(state_home, ignore_errors=True)
    if not shutil.which("zbarimg"):
        raise wd.DriveError("zbarimg is missing (scripts/install-deps.sh --test installs zbar-tools)")
    read = subprocess.run(["zbarimg", "--quiet", "--raw", path], capture_output=True, text=True)
    if read.stdout.strip() != found.group(1):
        raise wd.DriveError("the QR code reads %r, the host printed %r" % (read.stdout.strip(), found.group(1)))
    print("zbarimg reads the QR code as %s" % found.group(1), flush=True)


def main():
    if not 3 <= len(sys.argv) <= 5:
        print("usage: take_screenshots.py PATH/TO/kestrava OUTPUT_DIR [ASSET_DIR] [PREFIX]", file=sys.stderr)
        return 2
    executable, out_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    assets = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3] else None
    prefix = sys.argv[4] if len(sys.argv) > 4 else ""
    os.makedirs(out_dir, exist_ok=True)
    try:
        with wd.XServer() as xserver:
            for _ in range(MAX_MATCHES):
                saved = take(executable, out_dir, xserver, assets, prefix)
                if {"mulligan.png", "zoom.png", "revealed-hq.png", "victory.png"} <= set(saved):
                    if not prefix:
                        take_menu(executable, out_dir, assets)
                        take_network_waiting(executable, out_dir, assets)
                    return 0
    except wd.DriveError as error:
        message = "take_screenshots: %s" % error
        if error.frame is not None:
            path = os.path.join(tempfile.mkdtemp(prefix="kestrava-screenshots-"), "last-screenshot.png")
            error.frame.save_png(path)
            message += "\nlast screenshot: %s" % path
        print(message, file=sys.stderr)
        return 1
    print("take_screenshots: no match ended in %d tries" % MAX_MATCHES, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
