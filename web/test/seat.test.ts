import { test } from "node:test";
import assert from "node:assert/strict";
import { decode } from "../src/protocol";
import { SeatState, countdown } from "../src/seat";
import { text, viewJson } from "./fixtures";

function seated(keep: Array<[string, string | null]> = []): SeatState {
  const s = new SeatState({ keep: (c, t) => keep.push([c, t]) });
  s.receive(decode(text({ type: "welcome", seat: 0, code: "K7M2Q9XP", token: "f".repeat(64), grace_s: 120 })), 0);
  s.receive(
    decode(
      text({ type: "snapshot", view: viewJson(), log: ["开始"], printed: [], opponent: "present", grace_left_s: 0 }),
    ),
    0,
  );
  return s;
}

test("an update's later steps wait for their draw flights, and messages wait behind them", () => {
  const s = seated();
  const move = s.move("end");
  assert.deepEqual(move, { type: "move", id: 1, move: "end" });
  assert.equal(s.otherToMove(), true, "a move in flight blocks the next");
  s.receive(
    decode(
      text({
        type: "update",
        id: 1,
        steps: [
          {
            events: [
              { kind: "log", text: "玩家1 结束了回合。" },
              { kind: "draw", seat: 1, slot: 4, to_current_row: true },
            ],
            view: viewJson({ current_seat: 1, legal: [], pending_draws: [0, 1], other_hand_size: 4 }),
          },
          {
            events: [{ kind: "log", text: "玩家2 抽了一张牌。" }],
            view: viewJson({ current_seat: 1, legal: [], other_hand_size: 5 }),
          },
        ],
      }),
    ),
    0,
  );
  assert.deepEqual(s.takeCues(), [{ kind: "draw", seat: 1, slot: 4, card: null }]);
  assert.equal(s.view!.other_hand_size, 4, "the drawn card is still on its way");
  s.receive(decode(text({ type: "opponent", state: "away", grace_left_s: 100, again: false })), 0);
  assert.equal(s.opponent, "present", "the opponent message waits behind the landing");
  s.landNext(10);
  assert.equal(s.view!.other_hand_size, 5);
  assert.equal(s.opponent, "away");
  assert.deepEqual(s.log.slice(-2), ["玩家1 结束了回合。", "玩家2 抽了一张牌。"]);
});

test("the connection lines follow the link and the other player", () => {
  const s = seated();
  assert.deepEqual(s.connectionLines(0), []);
  s.receive(decode(text({ type: "opponent", state: "away", grace_left_s: 61, again: false })), 0);
  assert.deepEqual(s.connectionLines(500), ["对手已断线，等待重连 1:01"]);
  assert.equal(s.nextTick(500), 1000, "the countdown repaints when its second changes");
  s.dropped(1000, "");
  assert.equal(s.link, "reconnecting");
  assert.deepEqual(s.connectionLines(1000), ["连接已断开，正在重连… 2:00"]);
  s.dropped(1000 + 121_000, "");
  assert.equal(s.link, "lost");
  assert.deepEqual(s.connectionLines(1000 + 121_000), ["连接已断开：重连超时"]);
  assert.deepEqual(["0:00", "0:09", "1:00", "2:00"], [0, 8.2, 60, 119.5].map(countdown));
});

test("before a second player the lines give the code; nothing may be moved", () => {
  const s = new SeatState();
  s.receive(decode(text({ type: "welcome", seat: 0, code: "K7M2Q9XP", token: "a", grace_s: 120 })), 0);
  s.receive(
    decode(
      text({
        type: "snapshot",
        view: viewJson({ phase: "mulligan", legal: [] }),
        log: [],
        printed: [],
        opponent: "absent",
        grace_left_s: 0,
      }),
    ),
    0,
  );
  assert.deepEqual(s.connectionLines(0), ["等待对手加入…", "对局码 K7M2Q9XP"]);
  assert.equal(s.move("confirm"), null);
});

test("a refusal frees the next move and is logged; 再来一局 starts the next match from its snapshot", () => {
  const kept: Array<[string, string | null]> = [];
  const s = seated(kept);
  assert.deepEqual(kept, [["K7M2Q9XP", "f".repeat(64)]]);
  s.move("play 1");
  s.receive(decode(text({ type: "refused", id: 1, reason: "不是你的回合" })), 0);
  assert.equal(s.log[s.log.length - 1], "不是你的回合");
  assert.equal(s.otherToMove(), false);
  s.receive(
    decode(
      text({
        type: "update",
        steps: [
          {
            events: [{ kind: "console", text: "恭喜玩家1获胜!" }],
            view: viewJson({ phase: "decided", winner: 0, legal: [] }),
          },
        ],
      }),
    ),
    0,
  );
  assert.deepEqual(s.again(), { type: "again" });
  assert.equal(s.again(), null, "asked once only");
  assert.deepEqual(s.connectionLines(0), ["已请求再来一局，等待对手…"]);
  s.receive(
    decode(
      text({
        type: "snapshot",
        view: viewJson({ phase: "mulligan", turn: 1 }),
        log: ["新的一局"],
        printed: [],
        opponent: "present",
        grace_left_s: 0,
      }),
    ),
    0,
  );
  assert.equal(s.newMatch, true);
  assert.equal(s.againAsked, false);
  assert.deepEqual(s.log, ["新的一局"]);
});

test("a refused token before the seat is taken forgets it; after, the seat is lost", () => {
  const kept: Array<[string, string | null]> = [];
  const s = seated(kept);
  s.receive(decode(text({ type: "error", code: "bad_token", message: "这个座位已在另一处连接" })), 0);
  assert.equal(s.link, "lost");
  assert.deepEqual(s.connectionLines(0), ["连接已断开：这个座位已在另一处连接"]);
  assert.deepEqual(kept[kept.length - 1], ["K7M2Q9XP", null]);
});

test("the log keeps the newest 200 lines", () => {
  const s = seated();
  for (let i = 0; i < 250; i++) s.receive(decode(text({ type: "refused", reason: `r${i}` })), 0);
  assert.equal(s.log.length, 200);
  assert.equal(s.log[0], "r50");
});
