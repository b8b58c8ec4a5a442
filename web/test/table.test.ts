import { test } from "node:test";
import assert from "node:assert/strict";
import { TALL, WIDE, bottomSlot, chooseLayout, contains, fitScale, topSlot, Layout } from "../src/layout";
import { Focus, keyAction, pointerAction, Guard } from "../src/input";
import { DrawFlight, FLIGHT_FRAMES, MotionQueue, PlayMotion, PLAY_FRAMES } from "../src/motion";
import { decodeView } from "../src/protocol";
import { wrap } from "../src/text";
import { parseSeat, parseSettings, normaliseCode } from "../src/storage";
import { parseCardTable } from "../src/screens/rules";
import { viewJson } from "./fixtures";

const free: Guard = { zoomOpen: false, animating: false, otherToMove: false };

test("the wide table is the desktop's: slots, edges and buttons", () => {
  assert.deepEqual(
    [0, 1, 2, 3, 4].map((i) => bottomSlot(WIDE, i).x),
    [305, 425, 545, 665, 785],
  );
  const cases: Array<[number, number, boolean]> = [
    [414, 700, true],
    [415, 700, false],
    [305, 769, true],
    [305, 770, false],
    [305, 619, false],
  ];
  for (const [x, y, hit] of cases) assert.equal(contains(bottomSlot(WIDE, 0), { x, y }), hit, `(${x}, ${y})`);
  assert.equal(contains(WIDE.endButton, { x: 1179, y: 59 }), true);
  assert.equal(contains(WIDE.endButton, { x: 1180, y: 40 }), false);
  assert.deepEqual(topSlot(WIDE, 0), { x: 305, y: 20, w: 110, h: 150 });
});

test("every place of each table lies inside it and no two hit areas overlap", () => {
  for (const L of [WIDE, TALL] as Layout[]) {
    const areas = [
      L.endButton,
      L.confirmButton,
      L.deck,
      ...[0, 1, 2, 3, 4].flatMap((i) => [bottomSlot(L, i), topSlot(L, i)]),
    ];
    for (const a of areas)
      assert.ok(
        a.x >= 0 && a.y >= 0 && a.x + a.w <= L.width && a.y + a.h <= L.height,
        `${L.name}: ${JSON.stringify(a)}`,
      );
    for (let i = 0; i < areas.length; i++)
      for (let j = i + 1; j < areas.length; j++) {
        const a = areas[i]!,
          b = areas[j]!;
        const apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
        assert.ok(apart, `${L.name}: ${JSON.stringify(a)} overlaps ${JSON.stringify(b)}`);
      }
  }
});

test("an upright phone gets the tall table, and it fills the width", () => {
  assert.equal(chooseLayout(390, 844).name, "tall");
  assert.equal(chooseLayout(1280, 800).name, "wide");
  assert.equal(chooseLayout(800, 800).name, "wide");
  const s = fitScale(TALL, 390, 800);
  assert.ok(Math.abs(TALL.width * s - 390) < 1 || Math.abs(TALL.height * s - 800) < 1);
});

test("clicks and touches become the right moves, and only when the seat may move", () => {
  const play = decodeView(viewJson());
  const at = (L: Layout, i: number) => ({ x: bottomSlot(L, i).x + 5, y: bottomSlot(L, i).y + 5 });
  for (const L of [WIDE, TALL]) {
    assert.deepEqual(pointerAction(L, play, at(L, 1), false, free), { kind: "move", move: "play 1" });
    assert.deepEqual(pointerAction(L, play, { x: L.endButton.x + 1, y: L.endButton.y + 1 }, false, free), {
      kind: "move",
      move: "end",
    });
    assert.deepEqual(pointerAction(L, play, at(L, 1), true, free), {
      kind: "zoom",
      target: { row: "bottom", slot: 1 },
    });
    assert.deepEqual(pointerAction(L, play, { x: topSlot(L, 4).x + 1, y: topSlot(L, 4).y + 1 }, true, free), {
      kind: "zoom",
      target: { row: "top", slot: 4 },
    });
    assert.deepEqual(pointerAction(L, play, at(L, 3), false, free), { kind: "none" }, "an empty slot is no card");
  }
  assert.deepEqual(pointerAction(WIDE, play, at(WIDE, 1), false, { ...free, zoomOpen: true }), { kind: "closeZoom" });
  assert.deepEqual(pointerAction(WIDE, play, at(WIDE, 1), false, { ...free, animating: true }), { kind: "none" });
  assert.deepEqual(pointerAction(WIDE, play, at(WIDE, 1), false, { ...free, otherToMove: true }), { kind: "none" });
  const spent = decodeView(viewJson({ plays_this_turn: 2 }));
  assert.deepEqual(pointerAction(WIDE, spent, at(WIDE, 1), false, free), { kind: "none" });
  const mull = decodeView(viewJson({ phase: "mulligan", mulligan_done: [false, false] }));
  assert.deepEqual(pointerAction(WIDE, mull, at(WIDE, 1), false, free), { kind: "move", move: "toggle 1" });
  assert.deepEqual(pointerAction(WIDE, mull, at(WIDE, 0), false, free), { kind: "none" }, "the 总部 is not exchanged");
  assert.deepEqual(pointerAction(WIDE, mull, { x: 1051, y: 741 }, false, free), { kind: "move", move: "confirm" });
});

test("keys play as the desktop's menu mode", () => {
  const play = decodeView(viewJson());
  const mull = decodeView(viewJson({ phase: "mulligan", mulligan_done: [false, false] }));
  const cases: Array<[string, ReturnType<typeof decodeView>, Guard, string]> = [
    ["2", play, free, "move:play 1"],
    ["Enter", play, free, "move:end"],
    ["Enter", mull, free, "move:confirm"],
    ["2", mull, free, "move:toggle 1"],
    ["1", mull, free, "focus"],
    ["2", play, { ...free, otherToMove: true }, "focus"],
    ["Enter", play, { ...free, animating: true }, "none"],
    ["Escape", play, { ...free, zoomOpen: true }, "closeZoom"],
    ["z", play, { ...free, zoomOpen: true }, "closeZoom"],
    ["F1", play, free, "rules"],
    ["x", play, free, "none"],
  ];
  for (const [key, view, g, want] of cases) {
    const a = keyAction(key, view, new Focus(), g);
    assert.equal(a.kind === "move" ? `move:${a.move}` : a.kind, want, `key ${key}`);
  }
  const f = new Focus();
  assert.equal(keyAction("ArrowRight", play, f, free).kind, "focus");
  assert.equal(f.slot, 0, "the first arrow only shows the focus");
  keyAction("ArrowRight", play, f, free);
  keyAction("ArrowRight", play, f, free);
  assert.equal(f.slot, 0, "it wraps round a hand of two");
  keyAction("ArrowUp", play, f, free);
  assert.deepEqual(keyAction("z", play, f, free), { kind: "zoom", target: { row: "top", slot: 0 } });
});

test("a draw flight lasts the desktop's 27 frames and lands in its slot; the queue runs one at a time", () => {
  const card = { kind: "raid" as const, derived: false };
  const flight = new DrawFlight(WIDE, card, 3, true);
  assert.deepEqual(flight.pose(0)!.rect, { x: 1055, y: 305, w: 110, h: 150 });
  assert.equal(flight.pose(0)!.faceUp, false);
  assert.deepEqual(flight.pose(FLIGHT_FRAMES)!.rect, { x: 665, y: 620, w: 110, h: 150 });
  assert.equal(flight.pose(FLIGHT_FRAMES)!.faceUp, true);
  assert.equal(flight.pose(FLIGHT_FRAMES + 1), null);
  assert.equal(
    new DrawFlight(WIDE, null, 0, false).pose(FLIGHT_FRAMES)!.faceUp,
    false,
    "the other's card stays a back",
  );
  const q = new MotionQueue();
  let landed = 0;
  q.add(new PlayMotion(WIDE, card, { x: 545, y: 620 }), 0);
  q.add(flight, 0);
  const playMs = ((PLAY_FRAMES[0] + PLAY_FRAMES[1] + PLAY_FRAMES[2]) * 1000) / 60;
  assert.equal(q.step(playMs - 1, () => landed++)!.motion instanceof PlayMotion, true);
  assert.equal(q.step(playMs + 10, () => landed++)!.motion, flight);
  assert.equal(landed, 0);
  assert.equal(
    q.step(playMs + 1000, () => landed++),
    null,
  );
  assert.equal(landed, 1);
  assert.equal(q.busy, false);
});

test("the log wraps by characters as the desktop does", () => {
  const long = "甲".repeat(100);
  assert.deepEqual(
    wrap(long, 45).map((l) => l.length),
    [45, 45, 10],
  );
  assert.deepEqual(wrap("玩家1 打出了【奇袭】", 45), ["玩家1 打出了【奇袭】"]);
  assert.deepEqual(wrap("aaa bbb ccc", 7), ["aaa bbb", "ccc"]);
  assert.deepEqual(wrap("   ", 10), []);
  assert.deepEqual(wrap("ab cdefghij", 5), ["ab cd", "efghi", "j"]);
});

test("what the browser keeps is checked when read back", () => {
  assert.deepEqual(parseSeat({ code: "K7M2Q9XP", token: "a".repeat(64) }), {
    code: "K7M2Q9XP",
    token: "a".repeat(64),
    computer: false,
  });
  assert.deepEqual(parseSeat({ code: "K7M2Q9XP", token: "a".repeat(64), computer: true }), {
    code: "K7M2Q9XP",
    token: "a".repeat(64),
    computer: true,
  });
  assert.equal(parseSeat({ code: "K7M2Q9XP", token: "a".repeat(64), computer: "yes" })?.computer, false);
  for (const bad of [null, "x", { code: "K7M2Q9X0", token: "a".repeat(64) }, { code: "K7M2Q9XP", token: "<b>" }])
    assert.equal(parseSeat(bad), null);
  assert.deepEqual(parseSettings({ muted: true, volume: 7, music: "yes" }), { muted: true, volume: 1, music: true });
  assert.equal(normaliseCode(" k7m2-q9xp "), "K7M2Q9XP");
  assert.equal(normaliseCode("K7M2Q9X"), null);
  assert.equal(normaliseCode("K7M2Q9XO"), null, "O is not a code letter");
});

test("the card table is read with its fields checked; pictures only from the asset pack", () => {
  const rows = parseCardTable({
    version: 1,
    kinds: [
      { name: "弃牌", description: "弃牌", passive: false, copies: 18, picture: "/assets/cards/%E5%BC%83.png" },
      { name: "总部", description: "胜利目标", passive: false, copies: 0, picture: "https://elsewhere.example/x.png" },
    ],
  });
  assert.equal(rows.length, 2);
  assert.equal(rows[1]!.picture, "");
  assert.throws(() => parseCardTable({ kinds: [{ name: "弃牌" }] }));
  assert.throws(() => parseCardTable([]));
});
