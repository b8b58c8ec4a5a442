#!/usr/bin/env python3
"""The routing of data/haproxy/kestrava.cfg, as scripts/haproxy-config.sh writes it for a run, with
two stand-in servers (HTTP servers in this process that answer as kestrava-server does for
routing: GET /health, and an "X-Kestrava-Match" header naming the code asked for with ?m=, or a
fresh one): a code goes to the server that answered for it, in any case of letters; a server
whose health check fails loses its codes to the other, which then owns them in the table; once
it is healthy again the codes stay with the new owner (store-response overwrites an entry); a
server that is gone without a word (its port closed) has its codes answered by the other on the
same request (redispatch); the player's address arrives in X-Forwarded-For; the page's files go
through the same proxy.

Usage: haproxy_routing_test.py REPOSITORY_ROOT"""

import http.client
import http.server
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "transport"))
from server_process import check, wait_until  # noqa: E402

ROOT = sys.argv[1]


class StandIn:
    """A stand-in server: its name in every answer, a health it can be told, a fresh code of its
    own for a request without one."""

    def __init__(self, name):
        self.name = name
        self.healthy = True
        self.checks = 0
        self.forwarded = []
        self.fresh = 0
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                path, _, query = self.path.partition("?")
                if path == "/health":
                    outer.checks += 1
                    self.answer(200 if outer.healthy else 503, "ok" if outer.healthy else "no")
                    return
                params = dict(p.split("=", 1) for p in query.split("&") if "=" in p)
                code = params.get("m")
                if code is None:
                    outer.fresh += 1
                    code = f"{outer.name}{outer.fresh:04d}".upper()
                outer.forwarded.append(self.headers.get("X-Forwarded-For"))
                self.answer(200, f"{outer.name} {path} {code}", {"X-Kestrava-Match": code})

            def answer(self, status, body, headers=None):
                data = body.encode()
                self.send_response(status)
                for key, value in (headers or {}).items():
                    self.send_header(key, value)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        class Quiet(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # HAProxy's checks end their connections with a reset

        self.server = Quiet(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def gone(self):
        """The port closed at once, as after kill -9."""
        self.server.shutdown()
        self.server.server_close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(port, target):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.request("GET", target)
    response = connection.getresponse()
    body = response.read().decode()
    connection.close()
    return response.status, body


def main():
    work = tempfile.mkdtemp(prefix="kestrava-haproxy-")
    a, b = StandIn("a"), StandIn("b")
    by_name = {"a": a, "b": b}
    proxy = None
    try:
        config = os.path.join(work, "haproxy.cfg")
        for attempt in range(10):
            port = free_port()
            subprocess.run(["bash", os.path.join(ROOT, "scripts/haproxy-config.sh"), config, f"127.0.0.1:{port}",
                            f"127.0.0.1:{a.port}", f"127.0.0.1:{b.port}"], check=True)
            checked = subprocess.run(["haproxy", "-c", "-f", config], capture_output=True, text=True)
            check(checked.returncode == 0, f"haproxy -c refuses the config: {checked.stdout}{checked.stderr}")
            log = open(os.path.join(work, "haproxy.log"), "w")
            proxy = subprocess.Popen(["haproxy", "-db", "-f", config], stdout=log, stderr=log)
            try:
                wait_until(lambda: proxy.poll() is not None or get(port, "/health")[0] in (200, 503), "haproxy")
            except OSError:
                pass
            if proxy.poll() is None:
                break
            proxy = None
        check(proxy is not None, "haproxy did not start")
        wait_until(lambda: a.checks >= 1 and b.checks >= 1, "health checks of both servers")

        def server_for(target):
            status, body = get(port, target)
            check(status == 200, f"{target}: HTTP {status} {body}")
            return body.split()[0]

        # A new match (no code) takes any server; its fresh code then leads to that server, in
        # upper or lower case.
        fresh = {}
        for _ in range(4):
            status, body = get(port, "/")
            name, _, code = body.split()
            fresh[code] = name
        check(set(fresh.values()) == {"a", "b"}, f"new matches all went to one server: {fresh}")
        for code, name in fresh.items():
            for target in (f"/?m={code}", f"/?m={code.lower()}"):
                check(server_for(target) == name, f"{target} did not reach {name}")
        # A code nobody has answered for goes anywhere, and then sticks there.
        first = server_for("/?m=K7M2Q9XP")
        for _ in range(5):
            check(server_for("/?m=K7M2Q9XP") == first, "an answered code moved without cause")
        other = "b" if first == "a" else "a"
        check(all(value == "127.0.0.1" for value in a.forwarded + b.forwarded),
              f"X-Forwarded-For: {a.forwarded + b.forwarded}")
        # The page through the same proxy.
        check(get(port, "/index.html")[0] == 200 and get(port, "/assets/ui/card_back.png")[0] == 200, "page files")

        # The owner fails its checks: its codes are answered by the other, and stay there when it
        # is back (the answer overwrote the table's entry).
        by_name[first].healthy = False
        wait_until(lambda: server_for("/?m=K7M2Q9XP") == other, "the code answered by the other server")
        by_name[first].healthy = True
        back = by_name[first].checks
        wait_until(lambda: by_name[first].checks >= back + 3, "the server's checks passing again")
        probe = 0

        def new_match_lands_on_first():
            nonlocal probe
            probe += 1
            return server_for(f"/?m=PROBE{probe:03d}") == first
        wait_until(new_match_lands_on_first, f"server {first} taking matches again")
        for _ in range(5):
            check(server_for("/?m=K7M2Q9XP") == other, "the code went back to its old server")

        # A server gone without a word: the codes it held are answered by the other at once.
        mine = [code for code, name in fresh.items() if name == other]
        by_name[other].gone()
        for code in mine:
            check(server_for(f"/?m={code}") == first, f"{code}: not redispatched")
        check(server_for("/?m=K7M2Q9XP") == first, "K7M2Q9XP not redispatched")
        print("haproxy routing: stick on the code, overwrite after a takeover, redispatch: ok")
    finally:
        if proxy is not None:
            proxy.terminate()
            proxy.wait()
        shutil.rmtree(work, ignore_errors=True)


main()
