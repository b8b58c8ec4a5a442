#!/usr/bin/env python3
"""The real kestrava-server process with headless clients (kestrava_net_client) over loopback:
bad options, a match whose server is killed with kill -9 mid-match and started again on the same
data directory (both seats resume with their tokens and finish), a client killed mid-match that
comes back with its token and finishes, and a clean stop on SIGTERM that tells the clients why.

Usage: server_process_test.py KESTRAVA_SERVER KESTRAVA_NET_CLIENT"""

import signal
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
import server_process  # noqa: E402
from server_process import LIMIT_S, Process, check, wait_until  # noqa: E402

SERVER, CLIENT = sys.argv[1], sys.argv[2]
# The server deals from this seed: the same code and deal on every run, one whose match between
# the clients' seeds 1 and 2 lasts about a hundred moves, so that it is still going at each kill
# (a random deal could end it within fifteen).
SERVER_SEED = "7"


def start_server(data, port=0):
    return server_process.start_server(SERVER, data, grace_s=60, port=port, seed=SERVER_SEED)


def moves(process):
    return process.count(r"^moved")


def client(port, *args):
    return Process([CLIENT, f"ws://127.0.0.1:{port}", "--delay-ms", "60", "--grace-s", "60", *args])


def bad_options():
    cases = [["--port", "x"], ["--port", "70000"], ["--grace", "0"], ["--data"], ["--frobnicate"], ["extra"],
             ["--web"], ["--allow-origin", "ftp://example.org"], ["--allow-origin", "http://example.org/page"],
             ["--trusted-proxy"], ["--trusted-proxy", "proxy.example"]]
    cases += [["--computer-matches", "many"], ["--computer-matches", "-1"], ["--computer-matches", "100001"]]
    for args in cases:
        result = subprocess.run([SERVER, *args], capture_output=True, text=True, timeout=LIMIT_S)
        check(result.returncode == 2, f"{args}: status {result.returncode}, not 2")
        lines = result.stderr.strip().splitlines()
        check(len(lines) == 1 and lines[0].startswith("kestrava-server: "), f"{args}: stderr {result.stderr!r}")
    # A web folder named but not there: one line, status 1, as for a data directory it cannot use.
    for args in [["--web", "/nonexistent/kestrava-web"]]:
        result = subprocess.run([SERVER, "--port", "0", *args], capture_output=True, text=True, timeout=LIMIT_S)
        check(result.returncode == 1, f"{args}: status {result.returncode}, not 1")
        lines = result.stderr.strip().splitlines()
        check(len(lines) == 1 and lines[0].startswith("kestrava-server: "), f"{args}: stderr {result.stderr!r}")
    result = subprocess.run([SERVER, "--help"], capture_output=True, text=True, timeout=LIMIT_S)
    check(result.returncode == 0 and "--grace SECONDS" in result.stdout and "--web DIR" in result.stdout
          and "--allow-origin ORIGIN" in result.stdout, "--help")
    check("--computer-matches N" in result.stdout, "--help names --computer-matches")


def kill_and_restart(data):
    server, port = start_server(data)
    first = client(port, "--create", "--seed", "1")
    code = first.wait_line(r"^seated (\S+) 0 (\S+)").group(1)
    second = client(port, "--join", code, "--seed", "2")
    token = second.wait_line(r"^seated \S+ 1 (\S+)").group(1)
    wait_until(lambda: moves(first) + moves(second) >= 3, "some moves")

    # A client is killed mid-match and started again with its seat's token.
    check(not any(line.startswith("finished") for line in second.lines()), "the match ended too soon")
    second.proc.send_signal(signal.SIGKILL)
    second.proc.wait()
    moves_before = moves(first)
    second = client(port, "--resume", code, token, "--seed", "2")
    wait_until(lambda: moves(first) + moves(second) > moves_before + 2, "moves after the client came back")

    # The server dies without a word; a new one on the same data directory and port takes over,
    # and both clients come back by themselves.
    check(not any(line.startswith("finished") for line in first.lines()), "the match ended before kill -9")
    server.proc.send_signal(signal.SIGKILL)
    server.proc.wait()
    moves_before = moves(first) + moves(second)
    server, _ = start_server(data, port)
    server.wait_line(r"restored: ", "err")
    wait_until(lambda: moves(first) + moves(second) > moves_before, "moves after the restart")

    check(first.wait_exit() == 0, f"first client: {first.lines('err')[-5:]}")
    check(second.wait_exit() == 0, f"second client: {second.lines('err')[-5:]}")
    results = [p.wait_line(r"^finished (.*)").group(1) for p in (first, second)]
    check(results[0] == results[1], f"the seats saw different ends: {results}")
    return server, port, code, results[0]


def sigterm_tells_clients(server, port):
    waiting = client(port, "--create", "--seed", "3")
    waiting.wait_line(r"^seated ")
    server.proc.send_signal(signal.SIGTERM)
    check(server.wait_exit() == 0, "server status after SIGTERM")
    server.wait_line(r"stopped", "err")
    waiting.wait_line(r"closed by the server \(1001 server closing\)", "err")
    waiting.proc.kill()
    waiting.proc.wait()


def main():
    bad_options()
    with tempfile.TemporaryDirectory() as data:
        server, port, code, result = kill_and_restart(data)
        sigterm_tells_clients(server, port)
    print(f"ok: match {code} survived kill -9 of the server and of a client, {result}; SIGTERM closed cleanly")


if __name__ == "__main__":
    main()
