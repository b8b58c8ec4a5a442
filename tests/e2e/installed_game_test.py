#!/usr/bin/env python3
"""The game as a person installs it.

Usage: installed_game_test.py BUILD_DIR

Installs the build into a temporary prefix, checks the installed tree (executable, asset pack,
desktop entry, metainfo, icons, man page, documents), validates the desktop entry and the
metainfo with their own validators, then starts the installed game from another working
directory on a private Xvfb and checks from its window's pixels that the shipped table
background and card back are shown, before closing it the way a window manager does.
"""

import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as wd  # noqa: E402

WHOLE_TEST_S = 110  # inside the 120 s ctest allows
APP_ID = "org.kestrava.Kestrava"
# Points of the table that nothing covers during the opening exchange.
FREE_TABLE = ((600, 300), (760, 395), (950, 600), (1100, 600), (500, 560), (200, 740), (1150, 200), (700, 480))
# Points inside a card back, relative to its slot.
IN_BACK = ((8, 8), (55, 75), (30, 120), (80, 40), (100, 140))

INSTALLED = [
    "bin/kestrava",
    "share/kestrava/assets/ui/background.png",
    "share/kestrava/assets/ui/card_back.png",
    "share/kestrava/assets/ui/deck_stack.png",
    "share/kestrava/assets/cards/总部1.png",
    "share/kestrava/assets/audio/bgm.ogg",
    "share/kestrava/assets/CREDITS.md",
    "share/applications/%s.desktop" % APP_ID,
    "share/metainfo/%s.metainfo.xml" % APP_ID,
    "share/icons/hicolor/48x48/apps/%s.png" % APP_ID,
    "share/icons/hicolor/128x128/apps/%s.png" % APP_ID,
    "share/icons/hicolor/256x256/apps/%s.png" % APP_ID,
    "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
    "share/man/man6/kestrava.6",
    "bin/kestrava-server",
    "share/man/man6/kestrava-server.6",
    "lib/systemd/system/kestrava-server.service",
    "lib/systemd/system/kestrava-server@.service",
    "share/kestrava-server/haproxy/kestrava.cfg",
    "share/doc/kestrava/README.md",
    "share/doc/kestrava/CREDITS.md",
    "share/doc/kestrava/LICENSE",
]


def fail(message, frame=None):
    if frame is not None:
        path = os.path.join(tempfile.mkdtemp(prefix="kestrava-installed-"), "last-screenshot.png")
        frame.save_png(path)
        message += "\nlast screenshot: %s" % path
    print("installed_game_test: " + message, file=sys.stderr)
    sys.exit(1)


def run_checked(args):
    result = subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)
    if result.returncode != 0:
        fail("%s failed with status %d:\n%s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    return result.stdout


def check_installed(build):
    wd.require_programs("desktop-file-validate", "appstreamcli")
    with tempfile.TemporaryDirectory(prefix="kestrava-prefix-") as prefix:
        run_checked(["cmake", "--install", build, "--prefix", prefix])
        missing = [p for p in INSTALLED if not os.path.isfile(os.path.join(prefix, p))]
        if missing:
            fail("not installed: " + ", ".join(missing))
        run_checked(["desktop-file-validate", os.path.join(prefix, INSTALLED[7])])
        # The menu item opens the start screen: the entry's own Exec line (before any action).
        with open(os.path.join(prefix, INSTALLED[7]), encoding="utf-8") as entry:
            main_group = entry.read().split("[Desktop Action", 1)[0]
        execs = [line.strip() for line in main_group.splitlines() if line.startswith("Exec=")]
        if execs != ["Exec=kestrava --menu"]:
            fail("the desktop entry starts %s, not kestrava --menu" % (execs or "nothing"))
        run_checked(["appstreamcli", "validate", "--no-net", os.path.join(prefix, INSTALLED[8])])
        version = run_checked([os.path.join(prefix, "bin/kestrava"), "--version"])
        if not version.startswith("KESTRAVA "):
            fail("--version printed %r" % version)

        assets = os.path.join(prefix, "share/kestrava/assets/ui")
        background = wd.read_png(os.path.join(assets, "background.png"))
        card_back = wd.read_png(os.path.join(assets, "card_back.png"))
        if (background.width, background.height) != (wd.WIDTH, wd.HEIGHT) or (card_back.width, card_back.height) != (110, 150):
            fail("the shipped background or card back is not at window or card size, so no pixel can be compared")
        installed = os.path.join(prefix, "bin/kestrava")
        with wd.XServer() as xserver, wd.Game(installed, xserver, in_place=True) as game:
            table = wd.Table(game, background=background, card_back=card_back)
            frame = table.wait_for(table.confirm_shown, "the opening exchange", timeout=30)
            for x, y in FREE_TABLE:
                if not wd.close_to(frame.pixel(x, y), background.pixel(x, y), 8):
                    fail("at (%d, %d) the window shows %s, the shipped background %s"
                         % (x, y, frame.pixel(x, y), background.pixel(x, y)), frame)
            for slot in range(5):  # the waiting player holds five cards at the start
                for x, y in IN_BACK:
                    shown = frame.pixel(wd.slot_x(slot) + x, wd.TOP_ROW_Y + y)
                    if not wd.close_to(shown, card_back.pixel(x, y), 8):
                        fail("card back %d shows %s at (%d, %d), the shipped picture %s"
                             % (slot, shown, x, y, card_back.pixel(x, y)), frame)
            game.request_close()
            status = game.wait_exit(10)
            if status != 0:
                fail("the installed game ended with status %s after the close request; stderr: %s"
                     % (status, game.stderr()))
    print("installed_game_test: the installed game shows the shipped table and card backs")
    return 0


def main():
    return wd.run_test_main(__doc__, WHOLE_TEST_S, check_installed)


if __name__ == "__main__":
    sys.exit(main())
