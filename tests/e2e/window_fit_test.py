#!/usr/bin/env python3
"""The real window at other sizes than the table's own.

Usage: window_fit_test.py PATH/TO/kestrava

Starts a private Xvfb with a window manager, runs a copy of the game there with no assets, and
checks as a player would: the window opens at the table's own size; resized to 900 x 600 it
shows the whole table scaled (both hands, both buttons, the deck), and a click on the scaled
confirm button confirms the mulligan; F11 and Alt+Enter each turn fullscreen on and off again,
the fullscreen window showing the table between black bars; a window made tiny and restored
shows the whole table again. The game must then close with status 0.
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as wd  # noqa: E402

WHOLE_TEST_S = 90
SCREEN = (1280, 1024)  # the Xvfb screen window_driver starts


def shown_rect(width, height):
    """Where the 1200 x 800 table lies in a window of width x height: the game's own layout."""
    if width * wd.HEIGHT <= height * wd.WIDTH:
        w, h = width, width * wd.HEIGHT // wd.WIDTH
    else:
        w, h = height * wd.WIDTH // wd.HEIGHT, height
    return (width - w) // 2, (height - h) // 2, w, h


class ScaledView:
    """Table coordinates mapped onto a window of the given size."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.x, self.y, self.w, self.h = shown_rect(width, height)

    def point(self, table_point):
        tx, ty = table_point
        return self.x + tx * self.w // wd.WIDTH, self.y + ty * self.h // wd.HEIGHT

    def pixel(self, frame, table_point):
        return frame.pixel(*self.point(table_point))

    def table_shows(self, frame):
        """The confirm button, the end-turn button, the deck's blue, the Headquarters at the
        left of the own hand and the first back of the waiting hand all show where they belong."""
        return (wd.close_to(self.pixel(frame, wd.CONFIRM_SAMPLE), wd.CONFIRM_BLUE, 20)
                and wd.close_to(self.pixel(frame, wd.END_TURN_SAMPLE), wd.BUTTON_IDLE, 20)
                and wd.close_to(self.pixel(frame, wd.bottom_slot_sample(0)), wd.HQ_FACE, 20)
                and wd.close_to(self.pixel(frame, wd.top_slot_sample(0)), wd.CARD_BACK, 20)
                and wd.close_to(self.pixel(frame, (1100, 380)), (50, 50, 180), 20))

    def bars_black(self, frame):
        corners = [(0, 0), (self.width - 1, self.height - 1)]
        return self.x + self.y > 0 and all(frame.pixel(*p) == (0, 0, 0) for p in corners)


def check(condition, message, frame=None):
    if not condition:
        raise wd.DriveError(message, frame)


def wait_size(game, size, what):
    last = None
    for _ in range(100):
        last = game.size()
        if last == size:
            return
        wd.time.sleep(0.05)
    raise wd.DriveError("%s: the window is %dx%d, expected %dx%d" % ((what,) + last + size))


def wait_frame(game, size, condition, what, timeout=5.0):
    deadline = wd.time.monotonic() + timeout
    while True:
        frame = game.screenshot(*size)
        if condition(frame):
            return frame
        if wd.time.monotonic() > deadline:
            raise wd.DriveError("timed out waiting for %s" % what, frame)
        wd.time.sleep(0.05)


def run(executable):
    with wd.XServer(window_manager=True) as xserver, wd.Game(executable, xserver) as game:
        wait_size(game, (wd.WIDTH, wd.HEIGHT), "at start")
        own = ScaledView(wd.WIDTH, wd.HEIGHT)
        first = wait_frame(game, (wd.WIDTH, wd.HEIGHT), own.table_shows, "the table at its own size", 30)
        player_line = first.region(*wd.PLAYER_LINE)

        game.resize(900, 600)
        wait_size(game, (900, 600), "after resizing")
        small = ScaledView(900, 600)
        frame = wait_frame(game, (900, 600), small.table_shows, "the whole table scaled into 900 x 600")
        game.click(small.point(wd.CONFIRM_CLICK))
        # The mulligan passes to 玩家2: at full size again, the player line has changed.
        game.resize(wd.WIDTH, wd.HEIGHT)
        wait_size(game, (wd.WIDTH, wd.HEIGHT), "back at the table's size")
        wait_frame(game, (wd.WIDTH, wd.HEIGHT), lambda f: f.region(*wd.PLAYER_LINE) != player_line,
                   "the click on the scaled confirm button to confirm 玩家1's mulligan")

        for keys in ("F11", "alt+Return"):
            game.key(keys)
            wait_size(game, SCREEN, "fullscreen after %s" % keys)
            full = ScaledView(*SCREEN)
            frame = wait_frame(game, SCREEN, lambda f: full.table_shows(f) and full.bars_black(f),
                               "the table between black bars in fullscreen (%s)" % keys)
            game.key(keys)
            wait_size(game, (wd.WIDTH, wd.HEIGHT), "out of fullscreen after %s again" % keys)
            wait_frame(game, (wd.WIDTH, wd.HEIGHT), own.table_shows, "the table after leaving fullscreen")

        game.resize(50, 30)
        wait_size(game, (50, 30), "made tiny")
        frame = game.screenshot(50, 30)
        game.resize(wd.WIDTH, wd.HEIGHT)
        wait_size(game, (wd.WIDTH, wd.HEIGHT), "restored from tiny")
        frame = wait_frame(game, (wd.WIDTH, wd.HEIGHT), own.table_shows, "the whole table after being tiny")

        game.request_close()
        status = game.wait_exit(10)
        check(status == 0, "the game exited with status %s; stderr: %s" % (status, game.stderr()), frame)
        print("PASS: opened at 1200x800, scaled to 900x600 with a working click, fullscreen by F11 and "
              "Alt+Enter both ways, tiny and restored")
        return 0


def main():
    return wd.run_test_main(__doc__, WHOLE_TEST_S, run)


if __name__ == "__main__":
    sys.exit(main())
