#!/usr/bin/env python3
"""A match recorded in the real window and played back from its record.

The first run plays a whole match with real clicks under a private Xvfb with --record; the
second run replays the record with --replay and no clicks at all. Both must print the same
console output, and both must end with status 0 when the window is closed.
"""

import os
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_window_test as rw  # noqa: E402
import window_driver as wd  # noqa: E402

REPLAY_BUDGET_S = 240


def record(executable, xserver, path):
    game = wd.Game(executable, xserver, ["--record", path])
    try:
        table = wd.Table(game)
        rw.mulligan(table)
        winner, turns = rw.play(table, time.monotonic())
        rw.check(winner is not None, "the recorded match did not end within %d turns" % turns)
        table.still(span=1.2)
        game.request_close()
        status = game.wait_exit(rw.EXIT_TIMEOUT_S)
        rw.check(status == 0, "closing the recording window gave status %r" % status)
        return game.stdout(), turns
    finally:
        game.close()


def replay(executable, xserver, path, expected):
    game = wd.Game(executable, xserver, ["--replay", path])
    try:
        deadline = time.monotonic() + REPLAY_BUDGET_S
        while game.stdout() != expected and time.monotonic() < deadline:
            rw.check(game.alive(), "the replay ended by itself")
            time.sleep(0.5)
        output = game.stdout()
        table = wd.Table(game)
        table.wait_for(table.victory, "the victory screen at the end of the replay", timeout=20)
        game.click((600, 600))  # the mouse does nothing during a replay
        time.sleep(1.0)
        rw.check(game.alive(), "a click ended the replay")
        game.request_close()
        status = game.wait_exit(rw.EXIT_TIMEOUT_S)
        rw.check(status == 0, "closing the replay window gave status %r" % status)
        return output
    finally:
        game.close()


def main():
    if len(sys.argv) != 2:
        print("usage: record_replay_test.py KESTRAVA_EXECUTABLE", file=sys.stderr)
        return 2
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    executable = os.path.abspath(sys.argv[1])
    xserver = wd.XServer()
    try:
        with tempfile.TemporaryDirectory(prefix="kestrava-record-") as directory:
            path = os.path.join(directory, "match.rec")
            recorded, turns = record(executable, xserver, path)
            with open(path, "rb") as rec:
                lines = rec.read().decode("utf-8").splitlines()
            rw.check(lines[0] == "kestrava-record 1" and lines[1].startswith("seed "),
                     "the record starts with %r" % lines[:2])
            print("recorded %d turns, %d moves, %d console lines" % (turns, len(lines) - 2, len(recorded.splitlines())))
            replayed = replay(executable, xserver, path, recorded)
            if replayed != recorded:
                print("the replay printed something else:\n--- recorded\n%s\n--- replayed\n%s" % (recorded, replayed))
                return 1
            print("replayed: the same %d console lines" % len(replayed.splitlines()))
            return 0
    except wd.DriveError as error:
        print("FAILED: %s" % error)
        return 1
    finally:
        xserver.close()


if __name__ == "__main__":
    sys.exit(main())
