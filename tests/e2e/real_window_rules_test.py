#!/usr/bin/env python3
"""The rules page in the real window at 1200 x 800 and at 900 x 600.

Usage: real_window_rules_test.py PATH/TO/kestrava

On a private Xvfb with a window manager, `kestrava --menu` opens; at each size the rules page is
opened (F1 at the first size, the 规则 item of the start screen clicked at the second), scrolled
(PageDown, then the mouse wheel, then the arrow keys, each of which must move the text), and
closed (Esc at the first size, a left click at the second); the start screen must then show
again. The default start is checked too: F1 opens the page over the table and Esc gives back the
very same frame.
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as wd  # noqa: E402

WHOLE_TEST_S = 180
PANEL = (40, 50, 64)
CURTAIN = (28, 36, 48)
MENU_BUTTON = (34, 110, 60)


def check(condition, message, frame=None):
    if not condition:
        raise wd.DriveError(message, frame)


class View:
    """Table points as shown in a window of the given size (the table scaled to fit, centred)."""

    def __init__(self, width, height):
        scale = min(width / wd.WIDTH, height / wd.HEIGHT)
        self.size = (width, height)
        self.scale = scale
        self.left = (width - round(wd.WIDTH * scale)) // 2
        self.top = (height - round(wd.HEIGHT * scale)) // 2

    def point(self, x, y):
        return (self.left + int(x * self.scale), self.top + int(y * self.scale))

    def pixel(self, frame, x, y):
        return frame.pixel(*self.point(x, y))

    def rules(self, frame):
        return wd.close_to(self.pixel(frame, 10, 10), PANEL, 6) and wd.close_to(self.pixel(frame, 10, 790), PANEL, 6)

    def start_screen(self, frame):
        return wd.close_to(self.pixel(frame, 20, 20), CURTAIN, 6) and \
            wd.close_to(self.pixel(frame, 600, 262), MENU_BUTTON, 8)

    def text_area(self, frame):
        x, y = self.point(0, 90)
        w, h = int(1200 * self.scale), int(640 * self.scale)
        return frame.region(x, y, w, h)


def wait(game, view, condition, what, timeout=10.0):
    deadline = wd.time.monotonic() + timeout
    while True:
        frame = game.screenshot(*view.size)
        if condition(frame):
            return frame
        if wd.time.monotonic() > deadline:
            raise wd.DriveError("timed out waiting for %s at %dx%d" % ((what,) + view.size), frame)
        wd.time.sleep(0.05)


def scrolls(game, view, frame, action, what):
    before = view.text_area(frame)
    action()
    return wait(game, view, lambda f: view.text_area(f) != before, "the rules to scroll on " + what)


def wait_size(game, size):
    for _ in range(100):
        if game.size() == size:
            return
        wd.time.sleep(0.05)
    raise wd.DriveError("the window did not become %dx%d" % size)


def run(executable):
    with wd.XServer(window_manager=True) as xserver:
        with wd.Game(executable, xserver, args=("--menu",)) as game:
            big = View(wd.WIDTH, wd.HEIGHT)
            wait(game, big, big.start_screen, "the start screen", 30)
            game.key("F1")
            frame = wait(game, big, big.rules, "the rules page on F1")
            frame = scrolls(game, big, frame, lambda: game.key("Next"), "PageDown")
            frame = scrolls(game, big, frame, lambda: game.click(big.point(600, 400), button=5), "the wheel")
            frame = scrolls(game, big, frame, lambda: game.key("Up"), "the Up arrow")
            game.key("Escape")
            wait(game, big, big.start_screen, "the start screen after Esc")

            game.resize(900, 600)
            wait_size(game, (900, 600))
            small = View(900, 600)
            wait(game, small, small.start_screen, "the start screen scaled")
            game.click(small.point(600, 510))  # 规则
            frame = wait(game, small, small.rules, "the rules page from the 规则 item")
            frame = scrolls(game, small, frame, lambda: game.key("Next"), "PageDown")
            frame = scrolls(game, small, frame, lambda: game.click(small.point(600, 400), button=5), "the wheel")
            frame = scrolls(game, small, frame, lambda: game.key("Down"), "the Down arrow")
            game.click(small.point(600, 400))
            wait(game, small, small.start_screen, "the start screen after a click")
            game.request_close()
            check(game.wait_exit(10) == 0, "menu mode did not exit with status 0: %s" % game.stderr())

        with wd.Game(executable, xserver) as game:
            big = View(wd.WIDTH, wd.HEIGHT)
            table = wait(game, big, lambda f: wd.Table.confirm_shown(f), "the default start's table", 30)
            game.key("F1")
            wait(game, big, big.rules, "the rules page over the table")
            game.key("Escape")
            frame = wait(game, big, lambda f: f.rgb == table.rgb, "the very same table after Esc")
            game.request_close()
            check(game.wait_exit(10) == 0, "the default start did not exit with status 0", frame)
            check(game.stdout() == "已向所有玩家发放初始手牌。\n", "the rules page changed the console: %r"
                  % game.stdout())
    print("PASS: rules page opened, scrolled (keys, wheel) and closed at 1200x800 and 900x600; "
          "the default start's frame unchanged after F1 and Esc")
    return 0


def main():
    return wd.run_test_main(__doc__, WHOLE_TEST_S, run)


if __name__ == "__main__":
    sys.exit(main())
