#!/usr/bin/env python3
"""The real kestrava-server on a full disk: its data directory on a 4 MiB tmpfs mounted by this
test, matches of headless clients (kestrava_net_client) running, and a filler file written until
the filesystem is full. The server stays up, refuses the moves it cannot keep with `storage` (a
client that hears it tries again later; a create is refused outright), says so on standard error
once and then in counts, and serves again by itself when the space comes back. Then, full again:
kill -9, and a few starts on the full disk, each of which stays up; once the space is back, every
match whose seats were given is resumed with its tokens at or past what its seats were last
shown, and played to its end.

Needs root to mount (exits 77, a skip, where mounting is impossible).

Usage: server_full_disk_test.py KESTRAVA_SERVER KESTRAVA_NET_CLIENT running|restart
(running: the full disk under a running server and the space back; restart: kill -9 and starts
on the full disk)"""

import errno
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
import server_process  # noqa: E402
from server_process import Process, check, fail, wait_until  # noqa: E402

SERVER, CLIENT = sys.argv[1], sys.argv[2]
SKIP = 77
MATCHES = 10


def start_server(data):
    return server_process.start_server(SERVER, data, grace_s=120)


def client(port, *args, delay_ms=150):
    return Process([CLIENT, f"ws://127.0.0.1:{port}", "--delay-ms", str(delay_ms), "--grace-s", "120", *args])


def fill(path):
    """Writes `path` until the filesystem it is on has no byte left."""
    with open(path, "ab", buffering=0) as out:
        for size in (1 << 20, 1 << 16, 4096, 1):
            chunk = b"\0" * size
            while True:
                try:
                    out.write(chunk)
                except OSError as problem:
                    if problem.errno != errno.ENOSPC:
                        raise
                    break


def progress(line):
    """The key of a "view" line that only grows as the match goes on."""
    fields = dict(field.split("=") for field in line.split() if "=" in field)
    return tuple(int(fields[name]) for name in ("phase", "turn", "confirmed", "plays", "gone"))


def last_view(seat):
    views = [line for line in seat.lines() if line.startswith("view ")]
    return views[-1] if views else None


class Match:
    def __init__(self, port, seed):
        self.seats = [client(port, "--create", "--seed", str(seed))]
        seated = self.seats[0].wait_line(r"^seated (\S+) 0 (\S+)")
        self.code = seated.group(1)
        self.tokens = [seated.group(2), None]
        self.seats.append(client(port, "--join", self.code, "--seed", str(seed + 1)))
        self.tokens[1] = self.seats[1].wait_line(r"^seated \S+ 1 (\S+)").group(1)

    def moves(self):
        return sum(seat.count(r"^moved ") for seat in self.seats)

    def finished(self):
        return any(seat.count(r"^finished ") for seat in self.seats)

    def refusals(self):
        return sum(seat.count(r"^storage$") for seat in self.seats)


class Created:
    """A match a start on the full disk took: its creator's seat only."""

    def __init__(self, code, token):
        self.code = code
        self.tokens = [token, None]


def exhaust(port, created, seed):
    """Creates matches until the server refuses one: the last free bytes of its journal are then
    used up. Each match it took is kept (its creator's seat) to be checked at the end."""
    for attempt in range(100):
        probe = client(port, "--create", "--seed", str(seed + attempt), delay_ms=0)
        line = probe.wait_line(r"^(seated (\S+) 0 (\S+)|storage)$")
        if line.group(1) == "storage":
            check(probe.wait_exit() == 3 and not probe.count(r"^seated"), f"a refused create: {probe.lines()}")
            return
        probe.kill()
        created.append(Created(line.group(2), line.group(3)))
    fail("no create was refused on a full disk")


def server_storage_lines(server):
    return [line for line in server.lines("err") if "storage" in line or "创建失败" in line]


def begin(fs):
    """A server on the tmpfs and matches under way."""
    data = os.path.join(fs, "data")
    server, port = start_server(data)
    matches = [Match(port, 10 * (i + 1)) for i in range(MATCHES)]
    wait_until(lambda: all(m.moves() >= 1 for m in matches), "the first moves of every match")
    return data, os.path.join(fs, "filler"), server, port, matches


def while_running(fs):
    data, filler, server, port, matches = begin(fs)

    # Full: the server stays up and refuses, saying so once and then in counts.
    started = time.monotonic()
    fill(filler)
    created = []
    exhaust(port, created, 100)
    server.wait_line(r"storage: journal writes refused \(No space left on device\)", "err")
    wait_until(lambda: sum(m.refusals() for m in matches) >= 40, "moves refused with storage")
    server.wait_line(r"storage: \d+ journal writes refused in the last \d+ s", "err")
    check(server.alive(), "the server stopped on a full disk")
    refused = sum(m.refusals() for m in matches)
    lines = server_storage_lines(server)
    counts = [line for line in lines if re.search(r"journal writes refused in the last", line)]
    elapsed = time.monotonic() - started
    journal = [line for line in lines if "journal writes" in line]
    check(sum(1 for line in journal if "journal writes refused (" in line) == 1, f"not said once: {lines}")
    check(len(counts) <= elapsed / 10 + 1 and len(journal) == len(counts) + 1,
          f"{len(journal)} lines for {refused} refusals in {elapsed:.0f} s: {lines}")
    # Writes the match files could not take (a create that fitted into the journal) are said
    # the same way, in a run of their own.
    files = [line for line in lines if "match file writes" in line]
    check(len(files) <= elapsed / 10 + 2, f"file lines: {files}")
    check(not any("创建失败" in line for line in lines), f"a line per refused create: {lines}")

    # The space comes back: play goes on by itself.
    os.remove(filler)
    before = [m.moves() for m in matches]
    wait_until(lambda: all(m.moves() > b or m.finished() for m, b in zip(matches, before)),
               "moves once space is back")
    server.wait_line(r"storage: journal writes succeed again", "err")
    check(server.alive(), "the server stopped once space was back")
    # Every match plays to its end, both seats seeing the same.
    for match in matches:
        ends = []
        for seat in match.seats:
            check(seat.wait_exit() == 0, f"match {match.code}: {seat.lines('err')[-5:]}")
            ends.append(seat.wait_line(r"^finished (.*)").group(1))
        check(ends[0] == ends[1], f"match {match.code} ended differently for its seats: {ends}")
    server.proc.send_signal(signal.SIGTERM)
    check(server.wait_exit() == 0, f"SIGTERM: {server.lines('err')[-10:]}")
    return f"ok: {refused} moves refused on a full disk, said in {len(journal)} lines; {len(created)} matches " \
        f"created into its last free bytes; {len(matches)} matches played on once space was back"


def restart_while_full(fs):
    data, filler, server, port, matches = begin(fs)

    # Full, and the server killed while full.
    fill(filler)
    created = []
    exhaust(port, created, 150)
    if not all(m.finished() for m in matches):
        wait_until(lambda: sum(m.refusals() for m in matches) >= 10, "moves refused on a full disk")
    for match in matches:
        for seat in match.seats:
            seat.kill()
    # A finished match is let go (nothing of it is served again); the others must all come back.
    matches = [m for m in matches if not m.finished()]
    shown = [[last_view(seat) for seat in m.seats] for m in matches]
    for match in created:
        matches.append(match)
        shown.append([None, None])
    server.kill()

    # Started again while full, as a supervisor would, a few times: each start stays up and
    # answers. A create it takes is a match it must keep too.
    for attempt in range(3):
        server, port = start_server(data)
        taken = []
        exhaust(port, taken, 200 + 10 * attempt)
        matches.extend(taken)
        shown.extend([None, None] for _ in taken)
        check(server.alive(), f"start {attempt + 1} on a full disk stopped: {server.lines('err')[-10:]}")
        if attempt < 2:
            server.kill()

    # The space back, and a clean stop and start: every match is there, at or past what its
    # seats were shown, and plays to its end.
    os.remove(filler)
    server.proc.send_signal(signal.SIGTERM)
    check(server.wait_exit() == 0, f"SIGTERM after the space came back: {server.lines('err')[-10:]}")
    server, port = start_server(data)
    resumed = []
    for match, views in zip(matches, shown):
        for seat_index, token in enumerate(match.tokens):
            if token is None:
                continue
            seat = client(port, "--resume", match.code, token, "--seed", str(300 + seat_index), delay_ms=0)
            wait_until(lambda: seat.count(r"^view snapshot ") or not seat.alive(), "a resumed snapshot")
            restored = [line for line in server.lines("err") if "restored" in line or "恢复" in line]
            check(seat.count(r"^view snapshot "),
                  f"match {match.code} seat {seat_index} lost: {seat.lines('err')[-2:]}; server: {restored}")
            snapshot = seat.wait_line(r"^view snapshot (.*)").group(1)
            if views[seat_index] is not None:
                check(progress(snapshot) >= progress(views[seat_index]),
                      f"match {match.code} seat {seat_index}: shown {views[seat_index]}, resumed at {snapshot}")
            resumed.append((seat, isinstance(match, Match)))
    # Both seats of each played match finish it; a match only created waits for a second seat.
    for seat, played in resumed:
        if played:
            check(seat.wait_exit() == 0, f"a resumed seat did not finish: {seat.lines('err')[-5:]}")
            seat.wait_line(r"^finished ")
        else:
            seat.kill()
    server.proc.send_signal(signal.SIGTERM)
    check(server.wait_exit() == 0, "the last SIGTERM")
    return f"ok: {len(resumed)} seats of {len(matches)} matches ({len(created)} created into the last " \
        "free bytes) resumed at or past what they were shown, after kill -9 and 3 starts on a full disk"


def main():
    check(len(sys.argv) == 4 and sys.argv[3] in ("running", "restart"), "say running or restart")
    if os.geteuid() != 0:
        print("SKIP: mounting a tmpfs needs root")
        sys.exit(SKIP)
    work = tempfile.mkdtemp(prefix="kestrava-full-disk-")
    fs = os.path.join(work, "fs")
    os.mkdir(fs)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", fs], capture_output=True, text=True)
    if mounted.returncode != 0:
        shutil.rmtree(work)
        print(f"SKIP: cannot mount a tmpfs here: {mounted.stderr.strip()}")
        sys.exit(SKIP)
    try:
        result = (while_running if sys.argv[3] == "running" else restart_while_full)(fs)
    finally:
        server_process.kill_leftovers()
        subprocess.run(["umount", fs], check=False)
        shutil.rmtree(work, ignore_errors=True)
    print(result)


if __name__ == "__main__":
    main()
