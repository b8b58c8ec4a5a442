"""Drives the real KESTRAVA window on a private Xvfb server.

It starts the X server and the game (by default a copy of the executable with no assets beside
it, so every picture falls back to its drawn colour; or with the shipped pack, or an installed
game where it lies), reads the window back as pixels, clicks with
xdotool like a player would, and asks the window to close the way a window manager does.
Shared by the real-window tests in tests/e2e/ and scripts/take_screenshots.py.

Only the Python standard library is used, plus the programs Xvfb and xdotool; the window is
read and the close request sent through libX11 (which the game itself links) with ctypes.
"""

import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WIDTH, HEIGHT = 1200, 800

# Colours of the table when no picture is shipped.
BACKGROUND = (245, 245, 220)
BUTTON_IDLE = (34, 139, 34)
BUTTON_BUSY = (100, 100, 100)
CONFIRM_BLUE = (70, 140, 220)
CARD_BACK = (100, 100, 100)
HQ_FACE = (255, 200, 200)
SELECTION_GREEN = (140, 255, 160)
OWN_HQ_FILL = (0, 0, 180)
OPPONENT_HQ_FILL = (180, 0, 0)
VICTORY_GOLD = (255, 215, 0)

# Where to click and where to look. Sample points sit inside a filled area, clear of text.
END_TURN_CLICK = (1115, 40)
END_TURN_SAMPLE = (1054, 24)
CONFIRM_CLICK = (1115, 760)
CONFIRM_SAMPLE = (1054, 744)
OWN_HQ_SAMPLE = (75, 575)
OPPONENT_HQ_SAMPLE = (975, 175)
VICTORY_SAMPLES = ((600, 780), (100, 700), (1150, 200), (40, 40))
PLAYER_LINE = (20, 20, 240, 34)   # "当前玩家: 玩家N"
PLAYED_LINE = (20, 55, 240, 34)   # "本回合出牌: k/2"
LOG_PANEL = (10, 250, 450, 250)
BOTTOM_ROW_Y, TOP_ROW_Y = 620, 20


def slot_x(index):
    return 305 + 120 * index


def bottom_slot_click(index):
    return (slot_x(index) + 55, BOTTOM_ROW_Y + 40)


def bottom_slot_sample(index):
    return (slot_x(index) + 8, BOTTOM_ROW_Y + 8)


def top_slot_sample(index):
    return (slot_x(index) + 8, TOP_ROW_Y + 8)


class DriveError(Exception):
    """The window did not do what a player would expect; carries the last screenshot."""

    def __init__(self, message, frame=None):
        super().__init__(message)
        self.frame = frame


def run_test_main(doc, whole_test_s, run):
    """The command line of a real-window test: `run(executable)` with the X server and game
    stopped on ctest's SIGTERM, a whole-test time limit, and the last screenshot kept on failure.
    Returns the process exit status (2 for a wrong command line)."""
    if len(sys.argv) != 2:
        print(doc.strip().splitlines()[2], file=sys.stderr)
        return 2
    # ctest's timeout sends SIGTERM: turn it into an exception so the X server and game are stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))

    def overdue(*_):
        raise DriveError("the test ran longer than %d s" % whole_test_s)

    signal.signal(signal.SIGALRM, overdue)
    signal.alarm(whole_test_s)
    try:
        return run(os.path.abspath(sys.argv[1]))
    except DriveError as error:
        message = "FAIL: %s" % error
        if error.frame is not None:
            path = os.path.join(tempfile.mkdtemp(prefix="kestrava-e2e-failure-"), "last-screenshot.png")
            error.frame.save_png(path)
            message += "\nlast screenshot: %s" % path
        print(message, file=sys.stderr, flush=True)
        return 1


def close_to(colour, expected, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class Frame:
    """One screenshot of the window as 8-bit RGB rows."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def region(self, x, y, w, h):
        return b"".join(self.rgb[((y + row) * self.width + x) * 3:((y + row) * self.width + x + w) * 3]
                        for row in range(h))

    def count_near(self, colour, x, y, w, h, tolerance=40):
        data = self.region(x, y, w, h)
        return sum(1 for i in range(0, len(data), 3) if close_to(data[i:i + 3], colour, tolerance))

    def save_png(self, path):
        stride = self.width * 3
        raw = b"".join(b"\x00" + self.rgb[row * stride:(row + 1) * stride] for row in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            out.write(chunk(b"IEND", b""))


def read_png(path):
    """Reads an 8-bit, non-interlaced RGB or RGBA PNG (as the asset pack holds) into a Frame; the
    alpha channel is dropped."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is no PNG" % path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace:
        raise ValueError("%s: only 8-bit RGB or RGBA without interlacing is read" % path)
    bpp = 3 if colour_type == 2 else 4
    stride = width * bpp
    raw, rows, previous = zlib.decompress(idat), [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line) if bpp == 3 else bytes(v for i, v in enumerate(line) if i % 4 != 3))
        previous = line
    return Frame(width, height, b"".join(rows))


def require_programs(*names):
    missing = [name for name in names if shutil.which(name) is None]
    if missing:
        raise DriveError("missing programs: %s (bash scripts/install-deps.sh installs them)" % ", ".join(missing))


class _ClosedOnExit:
    """`with` support for the helpers below that own a process: close() on leaving the block."""

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


class XServer(_ClosedOnExit):
    """A private Xvfb on the first free display number from 99 up, with a window manager on it
    when asked for one. `screen` is the screen's WIDTHxHEIGHTxDEPTH (two windows side by side
    need a wide one: a window covered by another reads back with the other's pixels)."""

    def __init__(self, first=99, last=299, window_manager=False, screen="1280x1024x24"):
        require_programs("Xvfb")
        for number in range(first, last + 1):
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            ready_read, ready_write = os.pipe()
            process = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-displayfd", str(ready_write), "-screen", "0", screen,
                 "-nolisten", "tcp"],
                pass_fds=(ready_write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            os.close(ready_write)
            # The server writes the number and its line end separately and dies if the pipe is
            # closed between the two: read up to the line end before closing.
            answer, deadline = b"", time.monotonic() + 15
            try:
                while not answer.endswith(b"\n") and time.monotonic() < deadline:
                    ready, _, _ = select.select([ready_read], [], [], max(0.0, deadline - time.monotonic()))
                    chunk = os.read(ready_read, 32) if ready else b""
                    if not chunk:
                        break
                    answer += chunk
            finally:
                os.close(ready_read)
            if answer.strip() == str(number).encode() and process.poll() is None:
                self.process, self.display = process, ":%d" % number
                if window_manager:
                    try:
                        self.start_window_manager()
                    except BaseException:
                        self.close()
                        raise
                return
            process.kill()  # lost a race for this number, or never came up: try the next one
            process.wait()
        raise DriveError("no free X display between :%d and :%d" % (first, last))

    def close(self):
        for process in (getattr(self, "manager", None), self.process):
            if process is None or process.poll() is not None:
                continue
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def start_window_manager(self):
        """A window manager on the server (jwm): fullscreen is something a window asks of one."""
        require_programs("jwm")
        env = dict(os.environ, DISPLAY=self.display)
        self.manager = subprocess.Popen(["jwm"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            # A running manager owns the root window's substructure redirection; xprop shows its
            # supported-hints property once it has set it up.
            found = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                   capture_output=True, stdin=subprocess.DEVNULL, timeout=10)
            if b"window id" in found.stdout:
                return
            if self.manager.poll() is not None:
                break
            time.sleep(0.1)
        raise DriveError("the window manager jwm did not start")


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XConnection:
    """A client connection of our own to the X server, through libX11: reads a window back as
    pixels (far cheaper than starting a screenshot program for every look), and sends the close
    request of a window manager."""

    def __init__(self, display_name):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A failed request (a window that is gone) must come back as a failure, not end this process.
        self._error_handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x11.XSetErrorHandler(self._error_handler)
        self.x11 = x11
        self.display = x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise DriveError("cannot open X display %s" % display_name)

    def capture(self, window_id, width, height):
        image = self.x11.XGetImage(self.display, window_id, 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise DriveError("XGetImage failed: the window is gone or not mapped")
        try:
            im = image.contents
            masks = (im.red_mask, im.green_mask, im.blue_mask)
            if im.bits_per_pixel != 32 or masks != (0xFF0000, 0xFF00, 0xFF) or im.byte_order != 0:
                raise DriveError("unexpected pixel layout: %d bits, masks %s, byte order %d"
                                 % (im.bits_per_pixel, [hex(m) for m in masks], im.byte_order))
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            if im.bytes_per_line != im.width * 4:
                raw = b"".join(raw[row * im.bytes_per_line:row * im.bytes_per_line + im.width * 4]
                               for row in range(im.height))
            rgb = bytearray(im.width * im.height * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]  # B, G, R, unused
            return Frame(im.width, im.height, bytes(rgb))
        finally:
            self.x11.XDestroyImage(image)

    def send_wm_delete(self, window_id):
        """WM_DELETE_WINDOW, as a window manager's close button sends it; SDL turns it into its quit
        event. (xdotool's windowclose destroys the window under the program instead.)"""
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window_id
        event.xclient.message_type = self.x11.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.x11.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        if not self.x11.XSendEvent(self.display, window_id, 0, 0, ctypes.byref(event)):
            raise DriveError("XSendEvent refused the close request")
        self.x11.XSync(self.display, 0)

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None


class Game(_ClosedOnExit):
    """The game process with the command-line arguments `args`, started in a fresh working
    directory: by default from a copy of the executable there without assets; with `assets`, that
    asset tree is copied beside the copy; with `in_place`, the executable runs where it lies (an
    installed game) and finds its own. Its settings are kept in `config_home` (as
    XDG_CONFIG_HOME) when given, otherwise in a fresh directory of its own: no test reads or
    writes the settings of the person running it. `env` adds variables to its environment. With
    `own_window`, its window is the one its own process shows (for several games on one X
    server); otherwise the last window named KESTRAVA."""

    def __init__(self, executable, xserver, args=(), assets=None, in_place=False, config_home=None, env=None,
                 own_window=False):
        require_programs("xdotool")
        self.xserver = xserver
        self.x = XConnection(xserver.display)
        self.workdir = tempfile.mkdtemp(prefix="kestrava-window-")
        env_extra = dict(env or {})
        self.own_window = own_window
        binary = executable
        if not in_place:
            binary = os.path.join(self.workdir, "kestrava")
            shutil.copy2(executable, binary)
            if assets:
                shutil.copytree(assets, os.path.join(self.workdir, "assets"))
        env = dict(os.environ)
        env.pop("SDL_VIDEODRIVER", None)  # the unit tests' dummy driver would give no window
        env["SDL_AUDIODRIVER"] = "dummy"
        env["DISPLAY"] = xserver.display
        self.config_home = config_home or os.path.join(self.workdir, "config")
        env["XDG_CONFIG_HOME"] = self.config_home
        env.update(env_extra)
        self.env = env
        self.stdout_path = os.path.join(self.workdir, "stdout.txt")
        self.stderr_path = os.path.join(self.workdir, "stderr.txt")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([binary, *args], cwd=self.workdir, env=env, stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=err)
        try:
            self.window = self._find_window(timeout=30)
        except BaseException:
            self.close()
            raise

    def _run(self, args, timeout=10, capture=True):
        result = subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, capture_output=capture,
                                timeout=timeout)
        return result

    def _find_window(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise DriveError("the game exited with status %s before showing its window; stderr: %s"
                                 % (self.process.returncode, self.stderr()))
            # SDL names its windows' process (_NET_WM_PID), which tells two games' windows apart.
            owner = ["--all", "--pid", str(self.process.pid)] if self.own_window else []
            found = self._run(["xdotool", "search", *owner, "--name", "^KESTRAVA$"], timeout=10)
            ids = found.stdout.split()
            if found.returncode == 0 and ids:
                return int(ids[-1])
            time.sleep(0.2)
        raise DriveError("no window named KESTRAVA appeared within %d s" % timeout)

    def alive(self):
        return self.process.poll() is None

    def screenshot(self, width=WIDTH, height=HEIGHT):
        if not self.alive():
            raise DriveError("the game exited (status %s) while it was being played; stderr: %s"
                             % (self.process.returncode, self.stderr()))
        frame = self.x.capture(self.window, width, height)
        if (frame.width, frame.height) != (width, height):
            raise DriveError("the window is %dx%d, not %dx%d" % (frame.width, frame.height, width, height), frame)
        return frame

    def size(self):
        """The window's current width and height, as the X server has them."""
        done = self._run(["xdotool", "getwindowgeometry", "--shell", str(self.window)])
        values = dict(line.split("=", 1) for line in done.stdout.decode().split() if "=" in line)
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def move(self, x, y):
        """Moves the window to (x, y) of the screen, as a player dragging it would."""
        done = self._run(["xdotool", "windowmove", "--sync", str(self.window), str(x), str(y)])
        if done.returncode != 0:
            raise DriveError("xdotool could not move the window: %s" % done.stderr.decode(errors="replace"))

    def resize(self, width, height):
        done = self._run(["xdotool", "windowsize", str(self.window), str(width), str(height)])
        if done.returncode != 0:
            raise DriveError("xdotool could not resize the window: %s" % done.stderr.decode(errors="replace"))

    def key(self, keys):
        """Presses keys (xdotool names, e.g. "F11" or "alt+Return") with the window focused, as a
        player at the keyboard would."""
        done = self._run(["xdotool", "windowactivate", "--sync", str(self.window), "key", keys])
        if done.returncode != 0:
            raise DriveError("xdotool could not press %s: %s" % (keys, done.stderr.decode(errors="replace")))

    def type_text(self, text):
        """Types text into the focused window key by key, as a player at the keyboard would."""
        done = self._run(["xdotool", "windowactivate", "--sync", str(self.window), "type", "--delay", "30", text])
        if done.returncode != 0:
            raise DriveError("xdotool could not type %r: %s" % (text, done.stderr.decode(errors="replace")))

    def activate(self):
        """Gives the window the focus, as a player's first click into it would; with several
        windows the manager may take that first click for the focus alone."""
        done = self._run(["xdotool", "windowactivate", "--sync", str(self.window)])
        if done.returncode != 0:
            raise DriveError("xdotool could not activate the window: %s" % done.stderr.decode(errors="replace"))

    def click(self, point, button=1):
        x, y = point
        done = self._run(["xdotool", "mousemove", "--window", str(self.window), str(x), str(y),
                          "click", str(button)])
        if done.returncode != 0:
            raise DriveError("xdotool could not click at %s: %s" % (point, done.stderr.decode(errors="replace")))

    def request_close(self):
        self.x.send_wm_delete(self.window)

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stdout(self):
        with open(self.stdout_path, "rb") as out:
            return out.read().decode("utf-8", errors="replace")

    def stderr(self):
        with open(self.stderr_path, "rb") as err:
            return err.read().decode("utf-8", errors="replace").strip()[-2000:]

    def close(self):
        if self.alive():
            self.process.kill()
            self.process.wait()
        self.x.close()
        shutil.rmtree(self.workdir, ignore_errors=True)


class Table:
    """Reads the table's state from screenshots and plays it with clicks. With the shipped pack,
    `background` and `card_back` are its pictures (Frames at window and card size), which then
    stand for the drawn fallback colours."""

    def __init__(self, game, log=print, background=None, card_back=None):
        self.game = game
        self.log = log
        self.last = None
        self.player_lines = {}  # player number -> pixels of the "当前玩家" line
        self.background = background
        self.card_back = card_back

    def empty_table(self, x, y):
        return self.background.pixel(x, y) if self.background else BACKGROUND

    def back_at(self, x, y):
        """The colour a card back shows at (x, y) of its 110 x 150 slot."""
        return self.card_back.pixel(x, y) if self.card_back else CARD_BACK

    def shot(self):
        self.last = self.game.screenshot()
        return self.last

    def wait_for(self, condition, what, timeout=15.0, pause=0.05):
        deadline = time.monotonic() + timeout
        while True:
            frame = self.shot()
            if condition(frame):
                return frame
            if time.monotonic() > deadline:
                raise DriveError("timed out after %.0f s waiting for %s" % (timeout, what), frame)
            time.sleep(pause)

    # What a frame shows.
    @staticmethod
    def victory(frame):
        return all(max(frame.pixel(x, y)) < 100 for x, y in VICTORY_SAMPLES)

    @staticmethod
    def button_idle(frame):
        return close_to(frame.pixel(*END_TURN_SAMPLE), BUTTON_IDLE)

    @staticmethod
    def button_busy(frame):
        return close_to(frame.pixel(*END_TURN_SAMPLE), BUTTON_BUSY)

    @staticmethod
    def confirm_shown(frame):
        return close_to(frame.pixel(*CONFIRM_SAMPLE), CONFIRM_BLUE)

    def hand_size(self, frame):
        """Occupied slots of the bottom row, counted from the left (hands have no gaps)."""
        size = 0
        while size < 5 and not close_to(frame.pixel(*bottom_slot_sample(size)),
                                         self.empty_table(*bottom_slot_sample(size)), 6):
            size += 1
        return size

    def backs(self, frame):
        size = 0
        while size < 5 and close_to(frame.pixel(*top_slot_sample(size)), self.back_at(8, 8)):
            size += 1
        return size

    @staticmethod
    def _changed(before, after, rect):
        return before.region(*rect) != after.region(*rect)

    def current_player(self, frame):
        line = frame.region(*PLAYER_LINE)
        for number, pixels in self.player_lines.items():
            if pixels == line:
                return number
        return None

    def remember_player(self, number, frame):
        self.player_lines[number] = frame.region(*PLAYER_LINE)

    def still(self, span=0.7, timeout=15.0):
        """Waits until the window stops changing for `span` seconds (no animation left)."""
        deadline = time.monotonic() + timeout
        first = self.shot()
        since = time.monotonic()
        while True:
            time.sleep(0.1)
            frame = self.shot()
            if frame.rgb != first.rgb:
                first, since = frame, time.monotonic()
            elif time.monotonic() - since >= span:
                return frame
            if time.monotonic() > deadline:
                raise DriveError("the window kept changing for %.0f s" % timeout, frame)

    def wait_idle(self, timeout=20.0):
        """Until the end-turn button is green again, or the victory screen shows."""
        return self.wait_for(lambda f: self.victory(f) or self.button_idle(f),
                             "the end-turn button to turn green", timeout)

    def play_turn(self, on_idle=None):
        """Plays one turn of the current player: clicks the bottom hand from the left until two
        plays were made (a refused card, a passive card or the Headquarters stays and the next slot
        is tried), then presses the end-turn button. Returns (player, plays, frame) with the frame
        after the turn; stops early, without ending the turn, when the victory screen shows."""
        frame = self.wait_idle()
        if self.victory(frame):
            return None, 0, frame
        player = self.current_player(frame)
        if player is None:
            raise DriveError("the player line shows neither 玩家1 nor 玩家2 as seen during the mulligan", frame)
        if on_idle:
            on_idle(frame)
        plays, slot = 0, 0
        while plays < 2 and slot < self.hand_size(frame):
            before = frame
            self.game.click(bottom_slot_click(slot))
            # Every click on a card shows: a play greys the button and counts, a refusal logs a line.
            # The one silent case: an Obstacle played first has already used up both plays.
            try:
                frame = self.wait_for(
                    lambda f: self.victory(f) or self.button_busy(f) or self._changed(before, f, PLAYED_LINE)
                    or self._changed(before, f, LOG_PANEL),
                    "a response to the click on card %d" % (slot + 1), timeout=5 if plays == 0 else 1.5,
                    pause=0.02)
            except DriveError:
                if plays == 0:
                    raise
                break
            if self.victory(frame) or self.button_busy(frame) or self._changed(before, frame, PLAYED_LINE):
                plays += 1
                frame = self.wait_idle()
                if self.victory(frame):
                    return player, plays, frame
                if on_idle:
                    on_idle(frame)
            else:
                slot += 1
        other = 2 if player == 1 else 1
        self.game.click(END_TURN_CLICK)
        frame = self.wait_for(lambda f: self.current_player(f) == other,
                              "the turn to pass from 玩家%d to 玩家%d" % (player, other), timeout=10)
        return player, plays, frame
