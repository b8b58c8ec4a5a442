#!/usr/bin/env python3
"""The player's settings kept across starts of the real game.

Usage: settings_kept_test.py PATH/TO/kestrava

Starts a private Xvfb with a window manager and runs a copy of the game (no assets) four times
over one settings place of its own, as a player would: the first time the music is turned off,
its volume lowered twice and the window resized; the second start opens at the kept size and
F11 makes it fullscreen; the third start opens fullscreen. Then the settings file is replaced by
garbage: the fourth start says so in one line on standard error, sets the file aside as
settings.conf.bad and opens at the table's own size. Each game must close with status 0.
"""

import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_driver as wd  # noqa: E402

WHOLE_TEST_S = 120
SCREEN = (1280, 1024)  # the Xvfb screen window_driver starts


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


def kept(config_home):
    """The settings file as key -> value, or None when there is none."""
    path = os.path.join(config_home, "kestrava", "settings.conf")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as text:
        return dict((k.strip(), v.strip()) for k, v in
                    (line.split("=", 1) for line in text if "=" in line and not line.startswith("#")))


def game_lines(stderr):
    return [line for line in stderr.splitlines() if line.startswith("KESTRAVA: ")]


def close(game, what):
    game.request_close()
    status = game.wait_exit(10)
    check(status == 0, "%s: the game exited with status %s; stderr: %s" % (what, status, game.stderr()))


def run(executable):
    config_home = tempfile.mkdtemp(prefix="kestrava-settings-")
    try:
        with wd.XServer(window_manager=True) as xserver:
            with wd.Game(executable, xserver, config_home=config_home) as game:
                wait_size(game, (wd.WIDTH, wd.HEIGHT), "first start, nothing kept")
                game.key("m")
                game.key("minus")
                game.key("minus")
                game.resize(900, 600)
                wait_size(game, (900, 600), "after resizing")
                close(game, "first start")
                check(not game_lines(game.stderr()), "first start said: %s" % game.stderr())
            settings = kept(config_home)
            check(settings is not None, "nothing was kept after the first start")
            expected = {"version": "1", "music": "off", "music_volume": "0.40", "window_width": "900",
                        "window_height": "600", "fullscreen": "off"}
            check(all(settings.get(k) == v for k, v in expected.items()),
                  "kept %s, expected %s" % (settings, expected))

            with wd.Game(executable, xserver, config_home=config_home) as game:
                wait_size(game, (900, 600), "second start, at the kept size")
                game.key("F11")
                wait_size(game, SCREEN, "fullscreen after F11")
                close(game, "second start")
            settings = kept(config_home)
            check(settings.get("fullscreen") == "on" and settings.get("window_width") == "900",
                  "after F11 kept %s" % settings)

            with wd.Game(executable, xserver, config_home=config_home) as game:
                wait_size(game, SCREEN, "third start, fullscreen as kept")
                close(game, "third start")

            path = os.path.join(config_home, "kestrava", "settings.conf")
            garbage = b"\x00\x01 not settings at all \xff\xfe\n"
            with open(path, "wb") as damaged:
                damaged.write(garbage)
            with wd.Game(executable, xserver, config_home=config_home) as game:
                wait_size(game, (wd.WIDTH, wd.HEIGHT), "fourth start, a damaged file: the defaults")
                close(game, "fourth start")
                lines = game_lines(game.stderr())
                check(len(lines) == 1 and "settings.conf" in lines[0] and ".bad" in lines[0],
                      "expected one line about the damaged file, got: %s" % game.stderr())
            with open(path + ".bad", "rb") as aside:
                check(aside.read() == garbage, "settings.conf.bad does not hold the damaged file")
            check(not os.path.exists(path), "the damaged file was left in place")
    finally:
        shutil.rmtree(config_home, ignore_errors=True)
    print("PASS: music off, volume and window size survived a restart; fullscreen survived one; "
          "a damaged file was set aside with one line and the game opened with the defaults")
    return 0


def main():
    return wd.run_test_main(__doc__, WHOLE_TEST_S, run)


if __name__ == "__main__":
    sys.exit(main())
