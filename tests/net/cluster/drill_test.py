#!/usr/bin/env python3
"""Failure drills of two kestrava-server processes sharing one PostgreSQL behind HAProxy, with
headless clients (kestrava_net_client) that reconnect with their tokens as players' clients do.
Each ends with every match finished, both clients agreeing on its end, and its record in the
database holding every move a client was told was taken, and no move more than a lost answer
explains (nothing acknowledged lost, nothing applied twice).

  kill     a match's owner is killed with kill -9 mid-match: both clients finish it on the other
           server (the proxy sends them there, that server claims the match from the database);
           a match on the other server goes on untouched.
  stop     the owner of two matches is stopped with SIGSTOP: the clients of one, which see the
           silence, finish it on the other server; the clients of the other do not see it (long
           idle timeouts) and are still connected when it is let go on with SIGCONT. Its lease
           ran out meanwhile, so it must announce nothing more: it closes their connections
           without answering the moves that waited, and serves them again, as a new incarnation,
           once they resume.
  pg       PostgreSQL is restarted mid-match (pg-temp.sh restart) under six matches spread over
           both servers: moves that could not be kept are refused, not announced; the servers
           come back by themselves and the matches finish.
  drain    a match's owner gets SIGTERM mid-match: it hands the match over between two moves
           (nothing answered is left uncommitted, nothing committed unanswered) and exits; the
           clients finish the match on the other server.
  redeal   the same match twice through the proxy, from two server seeds that show seat 0 the
           same but deal the other hand and the deck otherwise: every byte seat 0 is sent before
           the other seat's own choices reach it is the same (its welcome, both snapshots, the
           answers to its mulligan), the code, tokens and start time aside.

Usage: drill_test.py kill|stop|pg|drain|redeal REPOSITORY_ROOT KESTRAVA_SERVER KESTRAVA_NET_CLIENT"""

import json
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cluster_support import Cluster, check, finished, moves, wait_until  # noqa: E402

DRILL, ROOT, SERVER, CLIENT = sys.argv[1:5]


def progress(*clients):
    return sum(moves(client) for client in clients)


def still_going(code, *clients):
    check(not any(finished(client) for client in clients), f"{code} ended before the drill's fault")


# A match's moves before its fault: past the mulligan's first answers, which no match can end
# at (a deal of the seeded servers can end in a dozen moves, so the fault comes early).
EARLY = 2


def going_on(code, clients, before):
    """Waits for a move taken after the fault (or the end, which needs one)."""
    wait_until(lambda: progress(*clients) > before, f"{code} going on after the fault")


def moved_to(cluster, code, clients, server):
    """Waits until `server` owns `code`, then for a move it answered."""
    wait_until(lambda: cluster.owner_index(code) == server, f"s{server + 1} owning {code}")
    going_on(code, clients, progress(*clients))


def drill_kill():
    cluster = Cluster(ROOT, SERVER, CLIENT)
    code, a, b, _ = cluster.match(seeds=(1, 2))
    other_code, c, d, _ = cluster.match(seeds=(3, 4))
    wait_until(lambda: progress(a, b) >= EARLY and progress(c, d) >= EARLY, "moves in both matches")
    owner = cluster.owner_index(code)
    check(owner is not None, f"{code} has no owner in the database: {cluster.owner(code)!r}")
    still_going(code, a, b)
    cluster.kill(owner)
    moved_to(cluster, code, (a, b), 1 - owner)
    cluster.check_finished(code, [a, b], losses_allowed=1)
    cluster.check_finished(other_code, [c, d], losses_allowed=1)
    print(f"kill: {code} finished on s{2 - owner} after s{owner + 1} was killed")


def match_under_way(cluster):
    """A match through the proxy past its first moves: (code, its clients, its owner's index)."""
    code, a, b, _ = cluster.match(seeds=(1, 2))
    wait_until(lambda: progress(a, b) >= EARLY, "moves")
    owner = cluster.owner_index(code)
    check(owner is not None, f"{code} has no owner in the database: {cluster.owner(code)!r}")
    return code, a, b, owner


def drill_stop():
    cluster = Cluster(ROOT, SERVER, CLIENT)
    code, a, b, owner = match_under_way(cluster)
    other = 1 - owner
    # A second match on the same server, its clients connected to it directly and slow to
    # give up on a silent link: they are still connected when the server wakes.
    direct = f"ws://127.0.0.1:{cluster.ports[owner]}"
    quiet_first = cluster.client("--create", "--seed", "3", idle_s=120, url=direct)
    quiet_code = quiet_first.wait_line(r"^seated (\S+) 0 ").group(1)
    quiet_second = cluster.client("--join", quiet_code, "--seed", "4", idle_s=120, url=direct)
    quiet_second.wait_line(r"^seated ")
    quiet = (quiet_first, quiet_second)
    wait_until(lambda: progress(*quiet) >= EARLY, "moves in the quiet match")
    still_going(code, a, b)
    still_going(quiet_code, *quiet)

    cluster.stop(owner)
    moved_to(cluster, code, (a, b), other)
    # The quiet match's clients are still connected to the stopped server, and were told
    # nothing since it stopped.
    check(all(client.alive() for client in quiet), "a quiet client ended")
    quiet_before = [moves(client) for client in quiet]
    quiet_links = [client.count(r"connection over", "err") for client in quiet]

    cluster.cont(owner)
    # It wakes with its lease gone: it closes the quiet match's connections, and serves again
    # under a new incarnation once the clients resume.
    wait_until(lambda: all(client.count(r"connection over", "err") > links
                           for client, links in zip(quiet, quiet_links)),
               "the woken server closing the connections it held")
    wait_until(lambda: cluster.health(owner) == 200, f"s{owner + 1} serving again")
    going_on(quiet_code, quiet, sum(quiet_before))
    # The server may have been stopped between a batch's commit and its answers, which it then
    # never sends (it wakes without a lease): one committed move a seat was not told of, as when
    # a server is killed; the other server serves it from the database.
    cluster.check_finished(code, [a, b], losses_allowed=1)
    # A move the woken server took from its socket and answered without a valid lease would be
    # an answered move the record lacks: check_finished sees it.
    cluster.check_finished(quiet_code, list(quiet), losses_allowed=1)
    print(f"stop: {code} finished on s{other + 1}; {quiet_code} resumed on s{owner + 1} after SIGCONT")


def drill_pg():
    cluster = Cluster(ROOT, SERVER, CLIENT)
    # Slower moves, so that the shortest deals are still going when the database goes down.
    matches = [cluster.match(seeds=(2 * i + 1, 2 * i + 2), delay_ms=150) for i in range(6)]
    wait_until(lambda: all(progress(m[1], m[2]) >= EARLY for m in matches), "moves in every match")
    owners = {cluster.owner_index(m[0]) for m in matches}
    check(owners == {0, 1}, f"the matches are not spread over both servers: {owners}")
    going = [m for m in matches if not finished(m[1]) and not finished(m[2])]
    check(len(going) >= 3, f"only {len(going)} matches still going at the restart")
    before = [progress(m[1], m[2]) for m in going]
    cluster.pg_restart()
    wait_until(lambda: cluster.health(0) == 200 and cluster.health(1) == 200, "both servers serving again")
    for (code, first, second, _), moves_before in zip(going, before):
        going_on(code, (first, second), moves_before)
    for code, first, second, _ in matches:
        cluster.check_finished(code, [first, second], losses_allowed=1)
    print(f"pg: {len(going)} matches went on and every match finished after PostgreSQL's restart")


def drill_drain():
    cluster = Cluster(ROOT, SERVER, CLIENT)
    code, a, b, owner = match_under_way(cluster)
    still_going(code, a, b)
    cluster.terminate(owner)
    drained = cluster.servers[owner]
    status = drained.wait_exit()
    check(status == 0, f"the drained server exited with {status}: {drained.lines('err')[-5:]}")
    check(drained.count(r"SIGTERM, draining", "err") == 1 and drained.count(r"^kestrava-server: stopped$", "err") == 1,
          f"the drained server did not say it handed every match over: {drained.lines('err')[-5:]}")
    moved_to(cluster, code, (a, b), 1 - owner)
    # Handed over between two moves: the record holds exactly the moves the clients were told of.
    cluster.check_finished(code, [a, b], losses_allowed=0)
    print(f"drain: {code} handed over by s{owner + 1} and finished on s{2 - owner}")


def seat0_before_the_other_acts(client):
    """What seat 0 was sent, in order, until the first message caused by the other seat's own
    choices (an update that answers no move of seat 0), with what differs between any two runs
    blanked: the match code, the tokens and the start time."""
    texts = [m.group(1) for m in (re.match(r"^kestrava_net_client: event 1 (.*)$", line)
                                  for line in client.lines("err")) if m]
    kept = []
    for text in texts:
        message = json.loads(text)
        if message.get("type") == "update" and "id" not in message:
            break
        kept.append(text)
    code = json.loads(kept[0]).get("code", "") if kept else ""
    blank = [(code, "CODE"), (code[:4], "CODE")]
    normal = []
    for text in kept:
        text = re.sub(r'"token":"[0-9a-f]{64}"', '"token":"TOKEN"', text)
        text = re.sub(r"游戏开始时间: [0-9: -]+", "游戏开始时间: TIME", text)
        for old, new in blank:
            if old:
                text = text.replace(old, new)
        normal.append(text)
    return normal


def drill_redeal():
    # Two server seeds whose first matches show seat 0 the same and differ in what it cannot
    # see (the other hand, the deck order, the generator), found by kestrava_hidden_twin.
    twin_tool = os.path.join(os.path.dirname(CLIENT), "kestrava_hidden_twin")
    base = 101
    twin = int(subprocess.run([twin_tool, str(base)], capture_output=True, text=True, check=True).stdout)
    heard = []
    for seed in (base, twin):
        # Both servers deal from the seed, whichever takes the match (one match per run, so their
        # equal codes never meet).
        cluster = Cluster(ROOT, SERVER, CLIENT, seeds=(seed, seed))
        trace = dict(os.environ, KESTRAVA_NET_CLIENT_TRACE="1")
        first = cluster.client("--create", "--seed", "1", env=trace)
        code = first.wait_line(r"^seated (\S+) 0 ").group(1)
        second = cluster.client("--join", code, "--seed", "2")
        second.wait_line(r"^seated ")
        for client in (first, second):
            check(client.wait_exit() == 0, f"seed {seed}: a client failed: {client.lines('err')[-3:]}")
        heard.append(seat0_before_the_other_acts(first))
        cluster.close()
    check(len(heard[0]) >= 3, f"too little to compare: {len(heard[0])} messages")
    check(heard[0][:2] == heard[1][:2], "the seeds do not show seat 0 the same start (has the lobby's "
                                        f"order of draws changed?): {heard[0][:2]} / {heard[1][:2]}")
    check(heard[0] == heard[1], "seat 0 was sent different bytes while only hidden cards differed:\n"
                                + "\n".join(f"{a}\n{b}" for a, b in zip(*heard) if a != b))
    print(f"redeal: seeds {base} and {twin}: the same {len(heard[0])} messages to seat 0 through the proxy")


{"kill": drill_kill, "stop": drill_stop, "pg": drill_pg, "drain": drill_drain, "redeal": drill_redeal}[DRILL]()
