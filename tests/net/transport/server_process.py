"""What the tests of the real kestrava-server share: child processes whose output lines are
collected as they come (none is left running when a test ends, however it ends), bounded waits
that fail the test instead of hanging, and the server started on a port it picks itself."""

import atexit
import os
import re
import signal
import subprocess
import sys
import threading
import time

LIMIT_S = 60  # a bound on each wait, so that a fault fails instead of hanging

STARTED = []


@atexit.register
def kill_leftovers():
    """A failed check leaves no server or client running."""
    for process in STARTED:
        if process.poll() is None:
            process.kill()
            process.wait()


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def wait_until(condition, what):
    deadline = time.monotonic() + LIMIT_S
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    fail("timed out waiting for " + what)


class Process:
    """A child process whose output lines are collected as they come."""

    def __init__(self, args, env=None):
        self.args = args
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        STARTED.append(self.proc)
        self.out, self.err = [], []
        self.lock = threading.Lock()
        self.readers = [threading.Thread(target=self._collect, args=(stream, sink), daemon=True)
                        for stream, sink in ((self.proc.stdout, self.out), (self.proc.stderr, self.err))]
        for reader in self.readers:
            reader.start()

    def _collect(self, stream, sink):
        for line in stream:
            with self.lock:
                sink.append(line.rstrip("\n"))

    def lines(self, which="out"):
        with self.lock:
            return list(self.out if which == "out" else self.err)

    def count(self, pattern, which="out"):
        return sum(1 for line in self.lines(which) if re.search(pattern, line))

    def wait_line(self, pattern, which="out"):
        """The first line matching `pattern`; once the process has ended, all it wrote is read first."""
        deadline = time.monotonic() + LIMIT_S
        while time.monotonic() < deadline:
            ended = self.proc.poll() is not None
            if ended:
                self.join()
            for line in self.lines(which):
                match = re.search(pattern, line)
                if match:
                    return match
            if ended:
                break
            time.sleep(0.05)
        fail(f"no line matching {pattern!r} from {os.path.basename(self.args[0])}: "
             f"out={self.lines('out')[-5:]} err={self.lines('err')[-10:]}")

    def kill(self):
        """kill -9, and every line it wrote collected."""
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        self.join()

    def join(self):
        for reader in self.readers:
            reader.join(timeout=LIMIT_S)

    def wait_exit(self):
        try:
            status = self.proc.wait(timeout=LIMIT_S)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail(f"{self.args} did not end: err={self.lines('err')[-10:]}")
        self.join()
        return status

    def alive(self):
        return self.proc.poll() is None


def start_server(server, data, grace_s, port=0, seed=None):
    """The server `server` on 127.0.0.1 with its data in `data`, and the port it listens on; with
    `seed`, it deals from that seed (and is seen to say so)."""
    env = dict(os.environ, KESTRAVA_SERVER_SEED=seed) if seed is not None else None
    process = Process([server, "--port", str(port), "--bind", "127.0.0.1", "--data", data,
                       "--grace", str(grace_s)], env=env)
    if seed is not None:
        process.wait_line(r"KESTRAVA_SERVER_SEED=" + seed + ": ", "err")
    port = int(process.wait_line(r"listening on 127\.0\.0\.1:(\d+)", "err").group(1))
    return process, port
