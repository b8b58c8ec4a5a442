"""Starts kestrava-server with the built page (--web), for the page's browser tests and bench."""

import os
import socket
import subprocess
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")


class PageServer:
    """kestrava-server on a free port, with the page served at http://127.0.0.1:<port>/."""

    def __init__(self, server_binary, web_dir, assets_dir, extra=(), data_dir=None, env=None):
        self.server_binary = server_binary
        self.web_dir = web_dir
        self.assets_dir = assets_dir
        self.extra = list(extra)
        self.data_dir = data_dir
        self.env = dict(os.environ, **(env or {}))
        self.port = free_port()
        self.process = None
        self.start()
        self.url = f"http://127.0.0.1:{self.port}/"

    def start(self):
        args = [self.server_binary, "--port", str(self.port), "--bind", "127.0.0.1", "--web", self.web_dir]
        args += self.extra
        if self.data_dir:
            args += ["--data", self.data_dir]
        self.log_path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"page-server-{self.port}.log")
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen(args, stdout=self.log, stderr=self.log, env=self.env)
        wait_for_port(self.port)

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)

    def stop(self):
        """Stops the server with SIGTERM; returns its exit status (0 for a clean stop)."""
        status = None
        if self.process:
            if self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait(10)
            status = self.process.returncode
        return status
