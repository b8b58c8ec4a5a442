"""Starts a match server that serves the browser page, for the page's browser tests.

When kestrava-server serves pages itself (it knows --web), it is started with the built page.
Until then a small front runs here: plain GETs get the built page and the asset pack, and a
WebSocket upgrade is passed through untouched to the match server behind it, so the page talks
to the real server either way.
"""

import asyncio
import mimetypes
import os
import socket
import subprocess
import threading
import time
import urllib.parse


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


class _Front:
    """Serves files from the page and asset folders and passes upgrades to the backend."""

    def __init__(self, web_dir, assets_dir, backend_port):
        self.web_dir = os.path.realpath(web_dir)
        self.assets_dir = os.path.realpath(assets_dir)
        self.backend_port = backend_port
        self.port = free_port()
        self.loop = asyncio.new_event_loop()
        self.ready = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        self.ready.wait(10)

    def _run(self):
        asyncio.set_event_loop(self.loop)
        server = self.loop.run_until_complete(asyncio.start_server(self._client, "127.0.0.1", self.port))
        self.server = server
        self.ready.set()
        self.loop.run_forever()

    def stop(self):
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(5)

    def _file(self, path):
        path = urllib.parse.unquote(path.split("?", 1)[0])
        if path == "/":
            path = "/index.html"
        if path.startswith("/assets/"):
            root, rest = self.assets_dir, path[len("/assets/"):]
        else:
            root, rest = self.web_dir, path.lstrip("/")
        full = os.path.realpath(os.path.join(root, rest))
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            return None
        return full

    async def _client(self, reader, writer):
        try:
            head = await reader.readuntil(b"\r\n\r\n")
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
            writer.close()
            return
        lines = head.decode("latin-1").split("\r\n")
        method, path = (lines[0].split(" ") + ["", ""])[:2]
        headers = {l.split(":", 1)[0].strip().lower(): l.split(":", 1)[1].strip() for l in lines[1:] if ":" in l}
        if headers.get("upgrade", "").lower() == "websocket":
            await self._pass_through(head, reader, writer)
            return
        full = self._file(path) if method in ("GET", "HEAD") else None
        if full is None:
            body = b"not found"
            writer.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\n" + body)
        else:
            with open(full, "rb") as f:
                body = f.read()
            kind = mimetypes.guess_type(full)[0] or "application/octet-stream"
            csp = ("default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                   "media-src 'self'; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'")
            writer.write((f"HTTP/1.1 200 OK\r\nContent-Type: {kind}\r\nContent-Length: {len(body)}\r\n"
                          f"Content-Security-Policy: {csp}\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n")
                         .encode() + (body if method == "GET" else b""))
        try:
            await writer.drain()
        finally:
            writer.close()

    async def _pass_through(self, head, reader, writer):
        try:
            up_reader, up_writer = await asyncio.open_connection("127.0.0.1", self.backend_port)
        except OSError:
            writer.close()
            return
        up_writer.write(head)

        async def pipe(src, dst):
            try:
                while True:
                    data = await src.read(65536)
                    if not data:
                        break
                    dst.write(data)
                    await dst.drain()
            except (ConnectionError, asyncio.CancelledError):
                pass
            finally:
                try:
                    dst.close()
                except Exception:
                    pass

        await asyncio.gather(pipe(reader, up_writer), pipe(up_reader, writer))


class PageServer:
    """kestrava-server on a free port, with the page served at http://127.0.0.1:<port>/."""

    def __init__(self, server_binary, web_dir, assets_dir, extra=(), data_dir=None):
        self.server_binary = server_binary
        self.web_dir = web_dir
        self.assets_dir = assets_dir
        self.extra = list(extra)
        self.data_dir = data_dir
        help_text = subprocess.run([server_binary, "--help"], capture_output=True, text=True).stdout
        self.serves_pages = "--web" in help_text
        self.backend_port = free_port()
        self.front = None
        self.process = None
        self.start()
        if not self.serves_pages:
            self.front = _Front(web_dir, assets_dir, self.backend_port)
        self.port = self.backend_port if self.serves_pages else self.front.port
        self.url = f"http://127.0.0.1:{self.port}/"

    def start(self):
        args = [self.server_binary, "--port", str(self.backend_port), "--bind", "127.0.0.1"] + self.extra
        if self.data_dir:
            args += ["--data", self.data_dir]
        if self.serves_pages:
            args += ["--web", self.web_dir]
        self.log_path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"page-server-{self.backend_port}.log")
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen(args, stdout=self.log, stderr=self.log)
        wait_for_port(self.backend_port)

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
        if self.front:
            self.front.stop()
        return status
