"""What the cluster drills share: a PostgreSQL in a temporary directory (scripts/pg-temp.sh),
kestrava-server processes that share it (--store), HAProxy in front with the shipped config as
scripts/haproxy-config.sh writes it for the run, headless clients (kestrava_net_client) through the
proxy, and the checks on a finished match: its record in the database against what each client
was told. Every wait is bounded (server_process.LIMIT_S) and waits on a condition; nothing is left
running when a drill ends, however it ends."""

import atexit
import glob
import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "transport"))
import server_process  # noqa: E402
from server_process import LIMIT_S, Process, check, fail, wait_until  # noqa: E402

__all__ = ["Cluster", "LIMIT_S", "Process", "check", "fail", "wait_until", "moves", "finished"]

CURRENT = None


def _failed(message):
    global CURRENT
    print("FAIL:", message)
    cluster, CURRENT = CURRENT, None
    if cluster is not None:
        cluster.dump()
    sys.exit(1)


server_process.fail = _failed


def moves(client):
    """How many of its moves the client was told were taken."""
    return client.count(r"^moved \d+")


def finished(client):
    return any(line.startswith("finished") for line in client.lines())


def psql_binary():
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/psql"))
    return found[-1] if found else shutil.which("psql")


class Cluster:
    """`count` servers (s1, s2, ...) sharing one temporary PostgreSQL, HAProxy in front. Server i
    deals from seed base+i, so that every run deals the same matches."""

    def __init__(self, root, server, client, count=2, seed=100, grace_s=90, extra=(), seeds=None):
        check(shutil.which("haproxy") is not None, "haproxy is not installed (scripts/install-deps.sh --test)")
        check(psql_binary() is not None, "postgresql is not installed (scripts/install-deps.sh --test)")
        self.root, self.server, self.client_binary = root, server, client
        self.seed, self.grace_s, self.extra = seed, grace_s, list(extra)
        # Each server's own seed; by default base+1, base+2, ...
        self.seeds = list(seeds) if seeds is not None else [seed + i + 1 for i in range(count)]
        # Under /tmp: as root, the postgres user must reach the database's directory.
        self.work = tempfile.mkdtemp(prefix="kestrava-drill-", dir="/tmp")
        self.pg_dir = os.path.join(self.work, "pg")
        self.uri = None
        self.servers = []
        self.ports = []
        self.proxy = None
        self.proxy_port = None
        self.clients = []
        atexit.register(self.close)
        # A failed check prints the servers' own account before everything is stopped.
        global CURRENT
        CURRENT = self
        self.uri = self._pg("start").strip().splitlines()[-1]
        for i in range(count):
            self.servers.append(None)
            self.ports.append(None)
            self.start_server(i)
        self._start_proxy()

    # --- PostgreSQL
    def _pg(self, command):
        result = subprocess.run(["bash", os.path.join(self.root, "scripts/pg-temp.sh"), command, self.pg_dir],
                                capture_output=True, text=True, timeout=120)
        check(result.returncode == 0, f"pg-temp.sh {command}: {result.stderr.strip()}")
        return result.stdout

    def pg_restart(self):
        self._pg("restart")

    def sql(self, query):
        """The rows of `query`, each a list of texts (psql's unaligned output)."""
        result = subprocess.run([psql_binary(), "-X", "-q", "-t", "-A", "-F", "\t", "-d", self.uri, "-c", query],
                                capture_output=True, text=True, timeout=LIMIT_S)
        check(result.returncode == 0, f"psql {query!r}: {result.stderr.strip()}")
        return [line.split("\t") for line in result.stdout.splitlines() if line]

    def owner(self, code):
        rows = self.sql(f"SELECT coalesce(owner, '') FROM kestrava_matches WHERE code = '{code}'")
        return rows[0][0] if rows else None

    def owner_index(self, code):
        """The server (0-based) whose incarnation owns `code` now, or None."""
        owner = self.owner(code) or ""
        for i in range(len(self.servers)):
            if re.match(rf"s{i + 1}\b", owner):
                return i
        return None

    def record(self, code, game=1):
        rows = self.sql(f"SELECT body FROM kestrava_lines WHERE code = '{code}' AND name = '{code}-{game}.rec' "
                        "ORDER BY seq")
        return "".join(row[0] + "\n" if not row[0].endswith("\n") else row[0] for row in rows)

    # --- Servers
    def start_server(self, i):
        env = dict(os.environ, KESTRAVA_SERVER_SEED=str(self.seeds[i]))
        process = Process([self.server, "--port", "0", "--bind", "127.0.0.1", "--store", self.uri,
                           "--server-name", f"s{i + 1}", "--trusted-proxy", "127.0.0.1",
                           "--grace", str(self.grace_s), *self.extra], env=env)
        port = int(process.wait_line(r"listening on 127\.0\.0\.1:(\d+)", "err").group(1))
        self.servers[i], self.ports[i] = process, port
        wait_until(lambda: self.health(i) == 200, f"server s{i + 1} healthy")
        return process

    def health(self, i):
        """The status of GET /health on server i itself, or None when it does not answer."""
        try:
            connection = http.client.HTTPConnection("127.0.0.1", self.ports[i], timeout=1)
            connection.request("GET", "/health")
            status = connection.getresponse().status
            connection.close()
            return status
        except OSError:
            return None

    def kill(self, i):
        self.servers[i].kill()

    def terminate(self, i):
        """SIGTERM: a server with a shared store drains and exits."""
        self.servers[i].proc.send_signal(signal.SIGTERM)

    def stop(self, i):
        self.servers[i].proc.send_signal(signal.SIGSTOP)

    def cont(self, i):
        self.servers[i].proc.send_signal(signal.SIGCONT)

    # --- The proxy
    def _start_proxy(self):
        config = os.path.join(self.work, "haproxy.cfg")
        for _ in range(10):
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                port = s.getsockname()[1]
            subprocess.run(["bash", os.path.join(self.root, "scripts/haproxy-config.sh"), config, f"127.0.0.1:{port}",
                            *[f"127.0.0.1:{p}" for p in self.ports]], check=True)
            proxy = Process(["haproxy", "-db", "-f", config])
            deadline = time.monotonic() + LIMIT_S
            while proxy.alive() and time.monotonic() < deadline:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    self.proxy, self.proxy_port = proxy, port
                    return
                except OSError:
                    time.sleep(0.05)
            proxy.wait_exit() if proxy.alive() else proxy.join()
        server_process.fail("haproxy did not start: " + " ".join(proxy.lines("err")[-5:]))

    def url(self):
        return f"ws://127.0.0.1:{self.proxy_port}"

    def client(self, *args, delay_ms=40, idle_s=None, url=None, env=None):
        """A client through the proxy (or at `url`)."""
        extra = ["--idle-s", str(idle_s)] if idle_s else []
        process = Process([self.client_binary, url or self.url(), "--delay-ms", str(delay_ms),
                           "--grace-s", str(self.grace_s), *extra, *args], env=env)
        self.clients.append(process)
        return process

    def match(self, seeds=(1, 2), **options):
        """A match through the proxy: (code, creator, joiner, their tokens)."""
        first = self.client("--create", "--seed", str(seeds[0]), **options)
        seated = first.wait_line(r"^seated (\S+) 0 (\S+)")
        code, token0 = seated.group(1), seated.group(2)
        second = self.client("--join", code, "--seed", str(seeds[1]), **options)
        token1 = second.wait_line(r"^seated \S+ 1 (\S+)").group(1)
        return code, first, second, (token0, token1)

    # --- The checks on a finished match
    def check_finished(self, code, seats, losses_allowed=0):
        """Both clients finished with the same outcome; in the match's record every move either
        client was told was taken, and no more for a seat than it was told plus
        `losses_allowed` (a move committed whose answer was lost with its server)."""
        for seat in seats:
            status = seat.wait_exit()
            check(status == 0, f"{code}: a client ended with {status}: {seat.lines('err')[-5:]}")
        outcomes = {seat.wait_line(r"^finished (\S+)").group(1) for seat in seats}
        check(len(outcomes) == 1, f"{code}: the clients saw different ends: {outcomes}")
        text = self.record(code)
        check(text.startswith("kestrava-record"), f"{code}: no record in the database: {text[:200]!r}")
        kept = [0, 0]
        for line in text.splitlines():
            found = re.match(r"^([01]) (toggle|confirm|play|end)\b", line)
            if found:
                kept[int(found.group(1))] += 1
        for index, seat in enumerate(seats):
            told = moves(seat)
            check(kept[index] >= told, f"{code}: seat {index} was told of {told} moves, the record keeps {kept[index]}")
            check(kept[index] <= told + losses_allowed,
                  f"{code}: seat {index}: the record keeps {kept[index]} moves, {told} answered "
                  f"(at most {losses_allowed} may have lost their answer)")
        return kept

    def dump(self):
        """What a failed drill prints: the last lines of every server and of the proxy."""
        for i, server in enumerate(self.servers):
            if server is not None:
                lines = [line for line in server.lines("err")
                         if not re.search(r"connection \d+ \S+ (closed mid-request|opened)|ended: closed", line)]
                print(f"--- s{i + 1}:", *lines[-int(os.environ.get("DRILL_LOG_LINES", "25")):], sep="\n  ")
        if self.proxy is not None:
            print("--- haproxy:", *self.proxy.lines("err")[-10:], sep="\n  ")
        for client in self.clients:
            print(f"--- client {' '.join(client.args[-4:])}:", *client.lines()[-6:],
                  *[line[:300] for line in client.lines("err")[-8:]], sep="\n  ")
        if self.uri is not None:
            try:
                for table in ("kestrava_servers", "kestrava_matches"):
                    print(f"--- {table}:", *["\t".join(row) for row in self.sql(f"SELECT * FROM {table}")],
                          sep="\n  ")
            except SystemExit:
                pass

    def close(self):
        for process in [self.proxy, *self.servers]:
            if process is not None and process.alive():
                process.proc.send_signal(signal.SIGCONT)
                process.proc.kill()
                process.proc.wait()
        if self.uri is not None and os.path.isdir(self.pg_dir):
            subprocess.run(["bash", os.path.join(self.root, "scripts/pg-temp.sh"), "stop", self.pg_dir],
                           capture_output=True, timeout=120)
            self.uri = None
        shutil.rmtree(self.work, ignore_errors=True)
