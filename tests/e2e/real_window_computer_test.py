#!/usr/bin/env python3
"""A whole match against the computer in the real window, played by a person with the mouse.

Usage: real_window_computer_test.py PATH/TO/kestrava

Starts a private Xvfb and a copy of the game with --vs-computer --difficulty easy and no assets
(KESTRAVA_E2E_DIFFICULTY=normal or hard plays that level instead, for a check by hand: the suite
plays easy, whose matches are the shortest).
The person clicks only on its own turns (when the end-turn button is green): its mulligan
confirmation, then turns that click its hand from the left (two plays at most are taken) and the
end-turn button. On its first turn it right-clicks each of the computer's backs: the enlarged view
must show a back. The computer needs no click. When the victory screen shows, one left click must
end the game with status 0, its last printed line naming the winner.
"""

import os
import re
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as wd  # noqa: E402

TURN_CAP = 80
WHOLE_TEST_S = 560
ZOOM_CENTRE = (wd.WIDTH // 2, wd.HEIGHT // 2)
VICTORY_RE = re.compile(r"^恭喜(玩家[12])获胜!$")


def check(condition, message, frame=None):
    if not condition:
        raise wd.DriveError(message, frame)


def right_click_backs(table, frame):
    backs = table.backs(frame)
    check(backs > 0, "the computer's row shows no backs", frame)
    for k in range(backs):
        table.game.click((wd.slot_x(k) + 60, wd.TOP_ROW_Y + 80), button=3)
        zoomed = table.still()
        check(wd.close_to(zoomed.pixel(*ZOOM_CENTRE), wd.CARD_BACK),
              "right click on the computer's back %d: the enlarged view shows %s, not a back"
              % (k, zoomed.pixel(*ZOOM_CENTRE)), zoomed)
        table.game.click(ZOOM_CENTRE)  # a left click closes the enlarged view (a right click on a card reopens it)
        closed = table.still()
        check(not wd.close_to(closed.pixel(*ZOOM_CENTRE), wd.CARD_BACK), "the enlarged view did not close", closed)
    return backs


def run(executable):
    started = time.monotonic()
    level = os.environ.get("KESTRAVA_E2E_DIFFICULTY", "easy")
    computer_match = ["--vs-computer", "--difficulty", level, "--seed", "7"]
    with wd.XServer() as xserver, wd.Game(executable, xserver, args=computer_match) as game:
        table = wd.Table(game, log=lambda line: print(line, flush=True))
        table.wait_for(table.confirm_shown, "the person's mulligan button", timeout=30)
        game.click(wd.CONFIRM_CLICK)
        backs_checked = 0
        turns = 0
        frame = None
        while turns < TURN_CAP:
            # The person's turn: the button turns green only then; the computer needs no click.
            frame = table.wait_for(lambda f: table.victory(f) or table.button_idle(f),
                                   "the person's turn (the computer should move by itself)", timeout=60)
            if table.victory(frame):
                break
            turns += 1
            if not backs_checked:
                backs_checked = right_click_backs(table, frame)
            for slot in range(5):
                if table.victory(table.shot()):
                    break
                game.click(wd.bottom_slot_click(slot))
                table.still()
            if table.victory(table.shot()):
                break
            game.click(wd.END_TURN_CLICK)
            table.wait_for(lambda f: table.victory(f) or not table.button_idle(f), "the end of the turn")
        frame = table.shot()
        check(table.victory(frame), "no victory after %d turns of the person" % turns, frame)
        # A click while the last card still moves is dropped, as always: click once all is still.
        table.still()
        game.click((600, 400))
        status = game.wait_exit(10)
        check(status == 0, "the game exited with status %s after the victory click; stderr: %s"
              % (status, game.stderr()), table.last)
        lines = game.stdout().splitlines()
        check(lines and VICTORY_RE.match(lines[-1]), "the last printed line is no victory: %r" % lines[-1:])
        print("PASS: %s after %d turns of the person, %d backs enlarged, %.0f s"
              % (lines[-1], turns, backs_checked, time.monotonic() - started))
        return 0


def main():
    return wd.run_test_main(__doc__, WHOLE_TEST_S, run)


if __name__ == "__main__":
    sys.exit(main())
