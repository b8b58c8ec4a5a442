#!/usr/bin/env python3
"""Menu mode in the real window: the start screen, keyboard play, the curtain and 再来一局.

Usage: real_window_menu_test.py PATH/TO/kestrava

On a private Xvfb with a window manager, `kestrava --menu` is started twice, with no assets:
1. 双人同屏 chosen with a mouse click; then the whole match is played with the keyboard alone:
   digits play cards or select them in the mulligan, Enter confirms, ends the turn and lifts the
   hand-over curtain, which must come up before 玩家2's mulligan and between turns. At the end
   Enter on 再来一局 must deal a fresh match in the same mode, and 返回菜单 / 退出 must quit
   with status 0.
2. 人机对战 chosen with the keyboard (difficulty 简单), the match played with the keyboard against
   the computer to its end, with no curtain, then 再来一局 clicked with the mouse: a fresh match
   against the computer.
Each run's standard output must hold one deal line per match.
"""

import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as wd  # noqa: E402

WHOLE_TEST_S = 540
TURN_CAP = 200
CURTAIN = (28, 36, 48)
MENU_BUTTON = (34, 110, 60)
MENU_FIRST_ITEM = (600, 262)       # inside 双人同屏, clear of its text
AGAIN_SAMPLE = (380, 530)           # inside 再来一局
AGAIN_CLICK = (480, 548)
CURTAIN_SAMPLES = ((20, 20), (600, 700), (1180, 780), (330, 640))
DEAL_LINE = "已向所有玩家发放初始手牌。"


def check(condition, message, frame=None):
    if not condition:
        raise wd.DriveError(message, frame)


def curtain(frame):
    return all(wd.close_to(frame.pixel(x, y), CURTAIN, 4) for x, y in CURTAIN_SAMPLES)


def start_screen(frame):
    return wd.close_to(frame.pixel(20, 20), CURTAIN, 4) and wd.close_to(frame.pixel(*MENU_FIRST_ITEM), MENU_BUTTON)


def end_choices(frame):
    return wd.close_to(frame.pixel(*AGAIN_SAMPLE), MENU_BUTTON)


def settled(table, what, timeout=20.0):
    """The next frame in which the table waits for a person: a curtain, the end choices, or an
    idle table on a person's move."""
    return table.wait_for(lambda f: curtain(f) or end_choices(f) or table.button_idle(f), what, timeout)


def play_with_keys(table, expect_curtains):
    """Plays the match on the table to its end with keys; returns (turns, curtains)."""
    game = table.game
    turns, curtains = 0, 0
    frame = settled(table, "the table after the start")
    while not end_choices(frame):
        check(turns < TURN_CAP, "no end after %d turns" % TURN_CAP, frame)
        if curtain(frame):
            check(expect_curtains, "a hand-over curtain came up against the computer", frame)
            curtains += 1
            game.key("Return")
            frame = table.wait_for(lambda f: not curtain(f), "the curtain to lift after Enter", 10)
            frame = settled(table, "the table after the curtain")
            continue
        if table.confirm_shown(frame):
            # The mulligan: select the second card, then confirm with Enter.
            game.key("2")
            game.key("Return")
        else:
            for digit in "12345":
                game.key(digit)
                frame = settled(table, "the table after key %s" % digit)
                if end_choices(frame) or curtain(frame):
                    break
            if end_choices(frame):
                break
            game.key("Return")
            turns += 1
        time.sleep(0.15)
        frame = settled(table, "the table after Enter")
    return turns, curtains


def hot_seat(executable, xserver):
    with wd.Game(executable, xserver, args=("--menu", "--seed", "5")) as game:
        table = wd.Table(game)
        table.wait_for(start_screen, "the start screen", 30)
        game.click((600, 278))  # 双人同屏
        frame = table.wait_for(table.confirm_shown, "玩家1's mulligan", 10)
        check(not curtain(frame), "a curtain before 玩家1's first mulligan", frame)
        game.key("Return")  # 玩家1 confirms with nothing selected
        table.wait_for(curtain, "the curtain before 玩家2's mulligan", 10)
        turns, curtains = play_with_keys(table, True)
        check(curtains >= turns, "%d curtains for %d turns: one belongs before every turn" % (curtains, turns))
        game.key("Return")  # 再来一局
        frame = table.wait_for(lambda f: table.confirm_shown(f) and not end_choices(f), "a fresh mulligan", 10)
        check(table.hand_size(frame) == 4 and table.backs(frame) == 5 and not table.victory(frame),
              "再来一局 should deal a fresh match: 4 cards and 5 backs", frame)
        game.key("Escape")  # nothing to close: the table stays
        game.key("F1")
        table.wait_for(lambda f: wd.close_to(f.pixel(10, 10), (40, 50, 64)), "the rules page on F1", 10)
        game.key("Escape")
        table.wait_for(table.confirm_shown, "the table again after Esc", 10)
        game.request_close()
        status = game.wait_exit(10)
        check(status == 0, "exit status %s; stderr: %s" % (status, game.stderr()))
        out = game.stdout()
        check(out.count(DEAL_LINE) == 2, "expected two deal lines (two matches), got:\n%s" % out[-2000:])
        return turns, curtains


def against_computer(executable, xserver):
    with wd.Game(executable, xserver, args=("--menu", "--seed", "12")) as game:
        table = wd.Table(game)
        table.wait_for(start_screen, "the start screen", 30)
        # 人机对战, 难度 one step left (简单), then down twice to 开始.
        for keys in ("Down", "Return", "Left", "Down", "Down", "Return"):
            game.key(keys)
        frame = table.wait_for(table.confirm_shown, "the person's mulligan against the computer", 15)
        turns, curtains = play_with_keys(table, False)
        game.click(AGAIN_CLICK)
        frame = table.wait_for(lambda f: table.confirm_shown(f) and not end_choices(f),
                               "a fresh mulligan after clicking 再来一局", 15)
        check(table.backs(frame) == 5, "the computer's fresh hand should show 5 backs", frame)
        game.key("Escape")
        game.request_close()
        status = game.wait_exit(10)
        check(status == 0, "exit status %s; stderr: %s" % (status, game.stderr()))
        check(game.stdout().count(DEAL_LINE) == 2, "expected two deal lines:\n%s" % game.stdout()[-2000:])
        return turns


def run(executable):
    with wd.XServer(window_manager=True) as xserver:
        turns, curtains = hot_seat(executable, xserver)
        print("hot-seat: %d turns by keyboard, %d curtains, 再来一局 dealt afresh" % (turns, curtains))
        computer_turns = against_computer(executable, xserver)
        print("against the computer: %d of the person's turns by keyboard, 再来一局 by mouse" % computer_turns)
    print("PASS")
    return 0


def main():
    return wd.run_test_main(__doc__, WHOLE_TEST_S, run)


if __name__ == "__main__":
    sys.exit(main())
