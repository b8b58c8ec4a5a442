#!/usr/bin/env python3
"""A whole network match between two real windows on one computer, played with the mouse.

Usage: real_window_network_match_test.py PATH/TO/kestrava

On a private Xvfb with a window manager, one game is started with --host --port PORT (a free
port) and, once it prints its match-code line (with the match's link) and shows its dealt hand
without the confirm button (a click there does nothing until 玩家2 joins), a second with --menu: on its start screen the
keyboard alone chooses 网络对战, types the address 127.0.0.1:PORT and the code and joins. Both
share one XDG_STATE_HOME (where the seat tokens are kept), so the second window must not take
the host's kept seat: it must sit as 玩家2 (five cards, four backs). Each has its own settings.
On 玩家1's first turn 玩家2's game is killed (SIGKILL) and started again with the same command:
(--join 127.0.0.1:PORT CODE): it must resume 玩家2's seat from the kept token, and the match goes
on to its end.
The windows stand side by side. Each seat clicks only in its own window: 玩家1's mulligan
(swapping one card), 玩家2's mulligan, then turns of up to two plays from the left of the hand and
the end-turn button, until both windows show the victory screen and both printed the same
victory line as their last, naming the seat that made the winning play (or both the draw line,
when neither seat can play or draw). Both then offer 再来一局
and 退出; 玩家2 clicks 再来一局 first (its window says it waits, 玩家1's that the other player
wants another), then 玩家1: both windows must show the fresh match's mulligan. Each window's
close then ends its game with status 0.
"""

import contextlib
import os
import re
import socket
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as wd  # noqa: E402

TURN_CAP = 160
# The host's server deals from this seed: the same match on every run (the clicks are the same
# too), one that ends in a victory rather than a draw, in a known number of turns.
SERVER_SEED = "1"
WHOLE_TEST_S = 420
EXIT_TIMEOUT_S = 10
# Two windows and their frames side by side (a covered window reads back the other's pixels).
SCREEN = "2500x1000x24"
JOIN_WINDOW_X = 1250
CODE_RE = re.compile(r"^对局码 (\S+) 地址 (\S+) 链接 (\S+)$")
VICTORY_RE = re.compile(r"^恭喜(玩家[12])获胜!$")
# The end when neither seat can play or draw: the windows show their end screen all the same.
DRAW_LINE = "双方都已无牌可出，也无法再抽牌，本局以平局结束。"
MENU_BUTTON = (34, 110, 60)
MENU_FIRST_ITEM = (600, 262)  # inside the start screen's first entry, clear of its text
CURTAIN = (28, 36, 48)        # the start screen's background
AGAIN_SAMPLE = (380, 530)   # inside 再来一局
AGAIN_CLICK = (480, 548)
QUIT_SAMPLE = (620, 530)    # inside 退出
NOTE_AREA = (300, 430, 600, 40)  # the line under the victory title: what the other player wants


def check(condition, message, frame=None):
    if not condition:
        raise wd.DriveError(message, frame)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def code_line(game, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        lines = game.stdout().splitlines()
        if lines:
            found = CODE_RE.match(lines[0])
            check(found, "the host's first line is no match-code line: %r" % lines[0])
            code, address, link = found.groups()
            check(link == "http://%s/#%s" % (address, code),
                  "the host's link %r is not the address and code as a link" % link)
            return code, address
        check(game.alive(), "the host exited with status %s; stderr: %s" % (game.process.returncode, game.stderr()))
        time.sleep(0.1)
    raise wd.DriveError("the host printed no match-code line within %d s" % timeout)


def waiting_for_guest(host):
    """The host's dealt hand while the other seat is free: no confirm button, and its place does
    nothing when clicked (the mulligan cannot be made before 玩家2 joins)."""
    table = wd.Table(host)
    table.wait_for(lambda f: table.hand_size(f) == 4, "玩家1's dealt hand while the other seat is free",
                   timeout=20)
    host.activate()
    host.click(wd.CONFIRM_CLICK)
    frame = table.still(span=0.5)
    check(not table.confirm_shown(frame) and table.hand_size(frame) == 4,
          "the host window offers the mulligan before 玩家2 has joined", frame)


def join_from_start_screen(game, address, code):
    """网络对战 on the start screen with keys alone: the address, then the code, then 加入对局."""
    table = wd.Table(game)
    table.wait_for(lambda f: wd.close_to(f.pixel(20, 20), CURTAIN, 4)
                   and wd.close_to(f.pixel(*MENU_FIRST_ITEM), MENU_BUTTON), "the start screen", timeout=30)
    game.key("Down")
    game.key("Down")
    game.key("Return")  # 网络对战: the focus starts in the address field
    # The field may hold the address last used; a player clears it before typing.
    table.still(span=0.3)
    for _ in range(40):
        game.key("BackSpace")
    game.type_text(address)
    game.key("Down")    # 创建对局
    game.key("Down")    # the code field
    game.type_text(code)
    game.key("Return")  # Enter in a field moves on to its button, 加入对局
    game.key("Return")


def mulligans(tables):
    host, guest = tables[1], tables[2]
    frame = host.wait_for(host.confirm_shown, "玩家1's mulligan in the host window", timeout=30)
    host.remember_player(1, frame)
    guest_frame = guest.wait_for(lambda f: guest.hand_size(f) == 5, "玩家2's hand in the second window", timeout=15)
    check(host.hand_size(frame) == 4 and host.backs(frame) == 5,
          "the host window should show 玩家1's 4 cards and 5 backs, shows %d and %d"
          % (host.hand_size(frame), host.backs(frame)), frame)
    check(guest.backs(guest_frame) == 4 and not guest.confirm_shown(guest_frame),
          "the second window should show 玩家2's 5 cards, 4 backs and no confirm button before 玩家1 has "
          "confirmed", guest_frame)
    # 玩家1 swaps the card in slot 1: its green frame shows before the confirm.
    frame_x = wd.slot_x(1) - 2
    host.game.activate()
    host.game.click(wd.bottom_slot_click(1))
    host.wait_for(lambda f: wd.close_to(f.pixel(frame_x, wd.BOTTOM_ROW_Y - 2), wd.SELECTION_GREEN),
                  "the selection frame around slot 1", timeout=10)
    host.game.click(wd.CONFIRM_CLICK)
    frame = guest.wait_for(guest.confirm_shown, "玩家2's mulligan in the second window after 玩家1's confirm",
                           timeout=10)
    guest.remember_player(2, frame)
    guest.game.activate()
    host.player_lines[2] = guest.player_lines[2]  # the same line, drawn the same way in both windows
    guest.player_lines[1] = host.player_lines[1]
    guest.game.click(wd.CONFIRM_CLICK)
    for number, table in tables.items():
        frame = table.wait_for(lambda f: not table.confirm_shown(f) and table.current_player(f) == 1,
                               "玩家1's first turn in 玩家%d's window" % number, timeout=10)


def play(tables):
    """Turns until both windows show the victory screen; returns (winner number, turns)."""
    expected, turns = 1, 0
    while turns < TURN_CAP:
        table = tables[expected]
        table.game.activate()
        player, plays, frame = table.play_turn()
        if table.victory(frame):
            other = tables[2 if expected == 1 else 1]
            other.wait_for(other.victory, "the victory screen in the other window", timeout=15)
            return expected, turns + 1
        check(player == expected, "turn %d: 玩家%d's window shows 玩家%s to move"
              % (turns + 1, expected, player), frame)
        turns += 1
        table.log("turn %d: 玩家%d played %d card(s)" % (turns, player, plays))
        expected = 2 if expected == 1 else 1
    raise wd.DriveError("no victory after %d turns" % turns, tables[expected].last)


def end_line(game, winner):
    """The match's end as the game printed it last: the winner's line (`winner` the seat whose play
    ended it), or the draw line, which names nobody; returns whether it was a draw."""
    lines = game.stdout().splitlines()
    victories = [line for line in lines if VICTORY_RE.match(line)]
    if lines and lines[-1] == DRAW_LINE:
        check(not victories and lines.count(DRAW_LINE) == 1,
              "a draw must print the draw line once and no victory; output:\n%s" % "\n".join(lines[-10:]))
        return True
    check(victories == ["恭喜玩家%d获胜!" % winner] and lines[-1] == victories[0],
          "expected 恭喜玩家%d获胜! once, as the last line; output:\n%s" % (winner, "\n".join(lines[-10:])))
    return False


def end_choices(frame):
    return all(wd.close_to(frame.pixel(*sample), MENU_BUTTON) for sample in (AGAIN_SAMPLE, QUIT_SAMPLE))


def white_text(frame):
    return frame.count_near((255, 255, 255), *NOTE_AREA, tolerance=30)


def play_again(tables):
    """再来一局 in 玩家2's window, then in 玩家1's: a fresh mulligan must show in both."""
    host, guest = tables[1], tables[2]
    for number, table in tables.items():
        table.wait_for(end_choices, "再来一局 and 退出 under 玩家%d's victory screen" % number, timeout=15)
        frame = table.still(span=1.0)  # the last flights end over the victory screen
        check(white_text(frame) == 0, "玩家%d's victory screen shows a line before anyone asked (no "
              "'click anywhere to quit' either: the choices stand for it)" % number, frame)
    guest.game.activate()
    guest.game.click(AGAIN_CLICK)
    # Both windows say it: 玩家2 waits, and 玩家1 sees that the other player wants another match.
    guest.wait_for(lambda f: white_text(f) > 50, "玩家2's line that it waits for the other player", timeout=10)
    host.wait_for(lambda f: white_text(f) > 50 and end_choices(f), "玩家1's line that 玩家2 wants another match",
                  timeout=10)
    host.game.activate()
    host.game.click(AGAIN_CLICK)
    frame = host.wait_for(lambda f: host.confirm_shown(f) and not host.victory(f), "玩家1's fresh mulligan",
                          timeout=15)
    check(host.hand_size(frame) == 4 and host.backs(frame) == 5,
          "the fresh match should deal 玩家1 4 cards against 5 backs", frame)
    frame = guest.wait_for(lambda f: guest.hand_size(f) == 5 and not guest.victory(f), "玩家2's fresh hand",
                           timeout=15)
    check(guest.backs(frame) == 4 and not end_choices(frame), "the fresh match should show 玩家2 4 backs", frame)


def close(table):
    table.game.request_close()
    return table.game.wait_exit(EXIT_TIMEOUT_S)


def run(executable):
    # Both windows keep their seats under one state folder of their own, removed afterwards.
    with tempfile.TemporaryDirectory(prefix="kestrava-network-state-") as state_home:
        return play_over_the_network(executable, state_home)


def play_over_the_network(executable, state_home):
    started = time.monotonic()
    port = free_port()
    seats = os.path.join(state_home, "kestrava")
    shared = {"XDG_STATE_HOME": state_home}
    log = lambda line: print(line, flush=True)  # noqa: E731
    with wd.XServer(window_manager=True, screen=SCREEN) as xserver, \
            wd.Game(executable, xserver, args=("--host", "--port", str(port)),
                    env=dict(shared, KESTRAVA_SERVER_SEED=SERVER_SEED), own_window=True) as host:
        host.move(0, 0)
        code, shown = code_line(host)
        check(shown.endswith(":%d" % port), "the host shows %s, not an address with port %d" % (shown, port))
        waiting_for_guest(host)
        with contextlib.ExitStack() as guests:
            join = ("--join", "127.0.0.1:%d" % port, code)
            guest = guests.enter_context(wd.Game(executable, xserver, args=("--menu",), env=shared,
                                                 own_window=True))
            guest.move(JOIN_WINDOW_X, 0)
            join_from_start_screen(guest, "127.0.0.1:%d" % port, code)
            tables = {1: wd.Table(host, log=log), 2: wd.Table(guest, log=log)}
            try:
                mulligans(tables)
                kept = sorted(name for name in os.listdir(seats) if name.endswith(".seat"))
                check(len(kept) == 2 and kept[0].endswith("-p1.seat") and kept[1].endswith("-p2.seat"),
                      "the shared state directory should keep both seats side by side, holds %s" % kept)
                # 玩家2's game is killed on 玩家1's first turn and started again the same way: it
                # must find its kept seat (the killed process holds its lock no longer) and resume.
                guest.process.kill()
                guest.process.wait()
                guest = guests.enter_context(wd.Game(executable, xserver, args=join, env=shared, own_window=True))
                guest.move(JOIN_WINDOW_X, 0)
                tables[2] = wd.Table(guest, log=log)
                tables[2].player_lines = dict(tables[1].player_lines)
                frame = tables[2].wait_for(lambda f: tables[2].hand_size(f) == 5 and tables[2].current_player(f) == 1,
                                           "玩家2's table again after the restart", timeout=20)
                check(tables[2].backs(frame) == 4, "the restarted window should show 玩家2's seat: 4 backs", frame)
                check("玩家2重连" in host.stderr(),
                      "the host's server saw no resume of 玩家2; its log: %s" % host.stderr())
                winner, turns = play(tables)
                log("end after 玩家%d's turn %d, %.0f s" % (winner, turns, time.monotonic() - started))
                draws = {end_line(game, winner) for game in (host, guest)}
                check(len(draws) == 1, "one window printed a draw, the other a victory")
                drawn = draws.pop()
                left = [name for name in os.listdir(seats) if name.endswith(".seat")]
                check(not left, "a decided match keeps no seat token, but %s are left" % left)
                play_again(tables)
                kept = [name for name in os.listdir(seats) if name.endswith(".seat")]
                check(len(kept) == 2, "the fresh match should keep both seats again, holds %s" % kept)
                for number, table in tables.items():
                    status = close(table)
                    check(status == 0, "玩家%d's window exited with status %s on its close; stderr: %s"
                          % (number, status, table.game.stderr()), table.last)
            except wd.DriveError as error:
                if error.frame is None:
                    error.frame = tables[1].last
                raise
    print("PASS: 玩家2 resumed after kill -9; %s after %d turns, both windows agreed, 再来一局 dealt "
          "afresh in both, %.0f s"
          % ("a draw" if drawn else "玩家%d won" % winner, turns, time.monotonic() - started))
    return 0


def main():
    return wd.run_test_main(__doc__, WHOLE_TEST_S, run)


if __name__ == "__main__":
    sys.exit(main())
