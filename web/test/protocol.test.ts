import { test } from "node:test";
import assert from "node:assert/strict";
import { ProtocolError, decode, encode } from "../src/protocol";
import { text, viewJson } from "./fixtures";

test("documented messages decode to their values", () => {
  assert.deepEqual(decode(""), { type: "probe" });
  assert.deepEqual(decode(text({ type: "welcome", seat: 1, code: "K7M2Q9XP", token: "ab", grace_s: 120 })), {
    type: "welcome",
    seat: 1,
    code: "K7M2Q9XP",
    token: "ab",
    grace_s: 120,
  });
  const snap = decode(
    text({ type: "snapshot", view: viewJson(), log: ["a", "b"], printed: [1], opponent: "present", grace_left_s: 0 }),
  );
  assert.equal(snap.type, "snapshot");
  if (snap.type === "snapshot") {
    assert.equal(snap.view.hand[1]!.kind, "raid");
    assert.deepEqual(snap.printed, [1]);
  }
  const upd = decode(
    text({
      type: "update",
      id: 17,
      steps: [
        {
          events: [
            { kind: "log", text: "玩家1 结束了回合。" },
            { kind: "draw", seat: 1, slot: 4, to_current_row: true },
            { kind: "sound", name: "draw", seat: 1 },
            { kind: "sparkle", seat: 0 },
          ],
          view: viewJson(),
        },
      ],
    }),
  );
  assert.equal(upd.type, "update");
  if (upd.type === "update") {
    assert.equal(upd.id, 17);
    // A kind this page does not know is skipped, not an error.
    assert.deepEqual(
      upd.steps[0]!.events.map((e) => e.kind),
      ["log", "draw", "sound"],
    );
  }
  assert.deepEqual(decode(text({ type: "opponent", state: "away", grace_left_s: 90, again: false })), {
    type: "opponent",
    state: "away",
    grace_left_s: 90,
    again: false,
  });
});

test("malformed messages are refused with a ProtocolError", () => {
  const bad: unknown[] = [
    "{",
    "[]",
    "42",
    { type: "nope" },
    { type: "welcome", seat: 2, code: "X", token: "t", grace_s: 1 },
    { type: "welcome", seat: 0, code: 5, token: "t", grace_s: 1 },
    { type: "snapshot", view: viewJson(), log: ["a"], printed: [1], opponent: "present", grace_left_s: 0 },
    { type: "snapshot", view: viewJson(), log: ["a", "b"], printed: [1, 0], opponent: "present", grace_left_s: 0 },
    {
      type: "snapshot",
      view: viewJson({ hand: [{ kind: "joker", derived: false }] }),
      log: [],
      printed: [],
      opponent: "present",
      grace_left_s: 0,
    },
    { type: "snapshot", view: viewJson({ phase: "over" }), log: [], opponent: "present", grace_left_s: 0 },
    { type: "snapshot", view: viewJson({ names: ["a"] }), log: [], opponent: "present", grace_left_s: 0 },
    {
      type: "update",
      steps: [
        { events: [{ kind: "played", seat: 0, slot: -1, card: { kind: "raid", derived: false } }], view: viewJson() },
      ],
    },
    { type: "update", id: 1.5, steps: [] },
    { type: "refused", reason: 3 },
  ];
  for (const b of bad) {
    assert.throws(
      () => decode(typeof b === "string" ? b : text(b)),
      ProtocolError,
      `accepted ${typeof b === "string" ? b : text(b)}`,
    );
  }
});

test("client messages are the documented JSON", () => {
  assert.deepEqual(JSON.parse(encode({ type: "move", id: 3, move: "play 2" })), {
    type: "move",
    id: 3,
    move: "play 2",
  });
  assert.deepEqual(JSON.parse(encode({ type: "create", computer: { level: "hard", first: "computer" } })), {
    type: "create",
    computer: { level: "hard", first: "computer" },
  });
});
