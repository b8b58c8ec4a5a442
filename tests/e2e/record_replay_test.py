#!/usr/bin/env python3
"""A match recorded in the real window and played back from its record.

Usage: record_replay_test.py PATH/TO/kestrava

The first run plays a whole match with real clicks under a private Xvfb with --record; the
second run replays the record with --replay and no clicks at all. Both must print the same
console output, and both must end with status 0 when the window is closed.
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_window_test as rw  # noqa: E402
import window_driver as wd  # noqa: E402

# A fixed deal: the same match, of a known length, on every run (the clicks follow what is dealt).
RECORD_SEED = "6"
# A replay pauses half a second before each move and then plays its animations; a loaded
# machine draws frames late, so each move is given far more than it takes on a quiet one.
REPLAY_SECONDS_PER_MOVE = 2.0
REPLAY_MIN_BUDGET_S = 60
WHOLE_TEST_S = 560  # inside the 600 s ctest allows


def record(executable, xserver, path):
    with wd.Game(executable, xserver, ["--seed", RECORD_SEED, "--record", path]) as game:
        table = wd.Table(game)
        rw.mulligan(table)
        winner, turns = rw.play(table, time.monotonic())
        rw.check(winner is not None, "the recorded match did not end within %d turns" % turns)
        table.still(span=1.2)
        game.request_close()
        status = game.wait_exit(rw.EXIT_TIMEOUT_S)
        rw.check(status == 0, "closing the recording window gave status %r: %s" % (status, game.stderr()))
        return game.stdout(), turns


def replay(executable, xserver, path, expected, moves):
    budget = max(REPLAY_MIN_BUDGET_S, moves * REPLAY_SECONDS_PER_MOVE)
    with wd.Game(executable, xserver, ["--replay", path]) as game:
        deadline = time.monotonic() + budget
        while game.stdout() != expected and time.monotonic() < deadline:
            rw.check(game.alive(), "the replay ended by itself")
            printed = game.stdout()
            whole_lines = printed[: printed.rfind("\n") + 1]  # a line may be caught half written
            rw.check(expected.startswith(whole_lines),
                     "the replay printed something else:\n--- recorded\n%s\n--- replayed\n%s"
                     % (expected, printed))
            time.sleep(0.5)
        output = game.stdout()
        rw.check(output == expected, "after %.0f s the replay has printed %d of the %d recorded lines"
                 % (budget, len(output.splitlines()), len(expected.splitlines())))
        table = wd.Table(game)
        table.wait_for(table.victory, "the victory screen at the end of the replay", timeout=20)
        game.click((600, 600))  # the mouse does nothing during a replay
        time.sleep(1.0)
        rw.check(game.alive(), "a click ended the replay")
        game.request_close()
        status = game.wait_exit(rw.EXIT_TIMEOUT_S)
        rw.check(status == 0, "closing the replay window gave status %r" % status)
        return output


def run(executable):
    with wd.XServer() as xserver, tempfile.TemporaryDirectory(prefix="kestrava-record-") as directory:
        path = os.path.join(directory, "match.rec")
        recorded, turns = record(executable, xserver, path)
        with open(path, "rb") as rec:
            lines = rec.read().decode("utf-8").splitlines()
        rw.check(lines[0] == "kestrava-record 1" and lines[1].startswith("seed "),
                 "the record starts with %r" % lines[:2])
        moves = len(lines) - 2
        print("recorded %d turns, %d moves, %d console lines" % (turns, moves, len(recorded.splitlines())))
        replayed = replay(executable, xserver, path, recorded, moves)
        print("replayed: the same %d console lines" % len(replayed.splitlines()))
        return 0


def main():
    return wd.run_test_main(__doc__, WHOLE_TEST_S, run)


if __name__ == "__main__":
    sys.exit(main())
