#!/usr/bin/env python3
"""A whole match in the real window, played with the mouse.

Usage: real_window_test.py PATH/TO/kestrava

Starts a private Xvfb, runs a copy of the game there with no assets, and plays it as two
people at one mouse would: both mulligan confirms (the first player swaps one card), then turns
of up to two plays and the end-turn button, until the victory screen shows and a left click
quits. A match that has not ended after the turn cap or the time budget is closed through the
window's close request instead. Either way the process must exit with status 0, and what it
printed must be the deal line, then only discard, trigger and victory lines, in an order the
rules allow.
"""

import os
import re
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as wd  # noqa: E402

TURN_CAP = 150
PLAY_BUDGET_S = 140     # no new turn is started after this many seconds; the whole run stays under 3 min
EXIT_TIMEOUT_S = 10
WHOLE_TEST_S = 180

DEAL_LINE = "已向所有玩家发放初始手牌。"
CARD_KINDS = {"弃牌", "奇袭", "补给链", "及时补给", "治疗", "混乱", "游击", "抵抗", "阻断", "障碍"}
DISCARD_RE = re.compile(r"^(玩家[12]) (因效果|作为成本)导致 (玩家[12]) 丢弃了卡牌 (\S+)$")
TRIGGER_RE = re.compile(r"^触发效果：(玩家[12]) 获得了 ([12]) 张衍生的【及时补给】$")
VICTORY_RE = re.compile(r"^恭喜(玩家[12])获胜!$")
# The end when neither hand nor deck has a card left: the window shows its end screen all the same.
DRAW_LINE = "双方都已无牌可出，也无法再抽牌，本局以平局结束。"


def console_faults(text, winner):
    """What is wrong with the game's standard output; `winner` is "玩家N", or None when the match
    was closed before it was decided."""
    faults = []
    if not text.endswith("\n"):
        faults.append("the output does not end with a line break")
    lines = text.split("\n")[:-1] if text.endswith("\n") else text.split("\n")
    if not lines or lines[0] != DEAL_LINE:
        faults.append("first line is %r, expected %r" % (lines[0] if lines else "", DEAL_LINE))
    victories = [i for i, line in enumerate(lines) if VICTORY_RE.match(line)]
    drawn = bool(lines) and lines[-1] == DRAW_LINE
    if winner is None and (victories or drawn):
        faults.append("the match's end was printed, but the window never showed the end screen")
    if winner is not None and drawn:
        if victories:
            faults.append("both a victory line and the draw line were printed")
    elif winner is not None:
        if len(victories) != 1 or victories[0] != len(lines) - 1:
            faults.append("the victory line must be printed once, as the last line (found at %s of %d lines)"
                          % (victories, len(lines)))
        elif lines[-1] != "恭喜%s获胜!" % winner:
            faults.append("last line %r, but %s made the winning play" % (lines[-1], winner))
    previous = None
    for number, line in enumerate(lines[1:], start=2):
        discard, trigger = DISCARD_RE.match(line), TRIGGER_RE.match(line)
        if discard:
            discarder, reason, owner, card = discard.groups()
            if card not in CARD_KINDS:
                faults.append("line %d discards %r, which is no card kind that can leave a hand that way"
                              % (number, card))
            if reason == "作为成本" and discarder != owner:
                faults.append("line %d: a cost is paid from another player's hand: %r" % (number, line))
            if reason == "因效果" and discarder == owner:
                faults.append("line %d: an effect made its own player discard: %r" % (number, line))
        elif trigger:
            owner = trigger.group(1)
            last = DISCARD_RE.match(previous or "")
            if not last or last.group(4) != "及时补给" or last.group(3) != owner:
                faults.append("line %d: trigger line not right after %s's Quick Supply discard: %r"
                              % (number, owner, line))
        elif line == DRAW_LINE:
            if number != len(lines):
                faults.append("line %d: the draw line is not the last line" % number)
        elif not VICTORY_RE.match(line):
            faults.append("line %d is no line the game prints during play: %r" % (number, line))
        previous = line
    return faults


def check(condition, message, frame=None):
    if not condition:
        raise wd.DriveError(message, frame)


def mulligan(table):
    frame = table.wait_for(lambda f: table.confirm_shown(f), "the mulligan's confirm button", timeout=30)
    table.remember_player(1, frame)
    check(table.hand_size(frame) == 4 and table.backs(frame) == 5,
          "opening deal: 玩家1 shows %d cards and 玩家2 %d backs, expected 4 and 5"
          % (table.hand_size(frame), table.backs(frame)), frame)
    check(wd.close_to(frame.pixel(*wd.bottom_slot_sample(0)), wd.HQ_FACE),
          "the Headquarters is not the first card of the hand", frame)

    # 玩家1 selects the card in slot 1; its green frame must show before the confirm swaps it.
    frame_x = wd.slot_x(1) - 2
    table.game.click(wd.bottom_slot_click(1))
    table.wait_for(lambda f: wd.close_to(f.pixel(frame_x, wd.BOTTOM_ROW_Y - 2), wd.SELECTION_GREEN),
                   "the selection frame around slot 1", timeout=5)
    table.game.click(wd.CONFIRM_CLICK)
    frame = table.wait_for(lambda f: f.region(*wd.PLAYER_LINE) != table.player_lines[1],
                           "the mulligan to pass to 玩家2", timeout=5)
    table.remember_player(2, frame)
    check(table.confirm_shown(frame) and table.hand_size(frame) == 5 and table.backs(frame) == 4,
          "玩家2's mulligan should show the confirm button, 5 cards and 4 backs", frame)
    check(not wd.close_to(frame.pixel(frame_x, wd.BOTTOM_ROW_Y - 2), wd.SELECTION_GREEN),
          "玩家1's selection is still drawn in 玩家2's mulligan", frame)

    table.game.click(wd.CONFIRM_CLICK)
    frame = table.wait_for(lambda f: not table.confirm_shown(f) and table.current_player(f) == 1,
                           "the first turn of 玩家1 after both confirms", timeout=5)
    check(table.hand_size(frame) == 4 and table.backs(frame) == 5 and table.button_idle(frame),
          "玩家1's first turn should start without a draw: 4 cards, 5 backs, green button", frame)


def play(table, started):
    """Turns until the victory screen; returns (winner number or None, turns played)."""
    expected, turns = 1, 0
    while turns < TURN_CAP and time.monotonic() - started < PLAY_BUDGET_S:
        player, plays, frame = table.play_turn()
        if player is not None:
            check(player == expected, "turn %d belongs to 玩家%d, but 玩家%d is shown"
                  % (turns + 1, expected, player), frame)
        if table.victory(frame):
            check(frame.count_near(wd.VICTORY_GOLD, 300, 320, 600, 60) > 200,
                  "the window is dark but shows no gold victory text", frame)
            return player, turns + 1
        turns += 1
        expected = 2 if expected == 1 else 1
        table.log("turn %d: 玩家%d played %d card(s)" % (turns, player, plays))
    return None, turns


def quit_after_victory(table):
    """A left click quits once the winning card's animation has ended; a click while it still
    moves is dropped, so a click is repeated only if the process is still running."""
    table.still(span=1.2)
    for clicks in range(1, 6):
        table.game.click((600, 600))
        status = table.game.wait_exit(3 if clicks < 5 else EXIT_TIMEOUT_S)
        if status is not None:
            return status, clicks
    return None, clicks


def run(executable):
    started = time.monotonic()
    with wd.XServer() as xserver, wd.Game(executable, xserver) as game:
        table = wd.Table(game, log=lambda line: print(line, flush=True))
        try:
            mulligan(table)
            winner, turns = play(table, started)
            if winner is not None:
                status, clicks = quit_after_victory(table)
                how = "victory of 玩家%d after %d turns; %d click(s) to quit" % (winner, turns, clicks)
            else:
                game.request_close()
                status = game.wait_exit(EXIT_TIMEOUT_S)
                how = "no victory in %d turns; window closed" % turns
            check(status is not None, "the game did not exit (%s)" % how, table.last)
            check(status == 0, "the game exited with status %s (%s); stderr: %s" % (status, how, game.stderr()),
                  table.last)
            faults = console_faults(game.stdout(), "玩家%d" % winner if winner else None)
            check(not faults, "standard output:\n  " + "\n  ".join(faults) + "\n--- output ---\n" + game.stdout(),
                  table.last)
        except wd.DriveError as error:
            if error.frame is None:
                error.frame = table.last
            raise
        print("PASS: %s, %.0f s, %d lines printed"
              % (how, time.monotonic() - started, len(game.stdout().splitlines())))
        return 0


def main():
    return wd.run_test_main(__doc__, WHOLE_TEST_S, run)


if __name__ == "__main__":
    sys.exit(main())
