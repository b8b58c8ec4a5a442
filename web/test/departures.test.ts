import { test } from "node:test";
import assert from "node:assert/strict";
import { departures } from "../src/departures";
import {
  DISCARD_FRAMES,
  DiscardMotion,
  DrawFlight,
  MotionQueue,
  PlayMotion,
  PLAY_FRAMES,
  exitTarget,
} from "../src/motion";
import { TALL, WIDE, bottomSlot } from "../src/layout";
import { CardKind, CardView, MatchEvent, decode, decodeView } from "../src/protocol";
import { SeatState } from "../src/seat";
import { text, viewJson } from "./fixtures";

const c = (kind: CardKind, derived = false): CardView => ({ kind, derived });
const qsD = c("quick_supply", true);
const played = (seat: number, kind: CardKind, slot: number): MatchEvent => ({
  kind: "played",
  seat,
  card: c(kind),
  slot,
});

interface Side {
  hand: CardView[];
  other: number;
  out?: CardView[];
  pending?: [number, number];
}
const view = (s: Side) =>
  decodeView(
    viewJson({ hand: s.hand, other_hand_size: s.other, out_of_game: s.out ?? [], pending_draws: s.pending ?? [0, 0] }),
  );

// Seat 0 is this page's; each case: the views around one step, its events, and where each new
// card out of the game came from, as [seat, slot] or [seat, [slots any of which is right]].
const cases: Array<{
  name: string;
  before: Side;
  after: Side;
  events: MatchEvent[];
  from: Array<[number, number | number[]]>;
}> = [
  {
    name: "own 弃牌 takes one of the other's cards, though the own hand holds one like it",
    before: { hand: [c("headquarters"), c("discard"), c("raid")], other: 5 },
    after: { hand: [c("headquarters"), c("raid")], other: 4, out: [c("raid")] },
    events: [played(0, "discard", 1)],
    from: [[1, 2]],
  },
  {
    name: "the other's 弃牌 takes a card of the own hand",
    before: { hand: [c("headquarters"), c("supply_chain"), c("raid"), c("heal")], other: 5 },
    after: { hand: [c("headquarters"), c("supply_chain"), c("heal")], other: 4, out: [c("raid")] },
    events: [played(1, "discard", 3)],
    from: [[0, 2]],
  },
  {
    name: "an own 奇袭 costs one own card and takes two of the other's",
    before: { hand: [c("raid"), c("guerrilla"), c("headquarters"), c("heal")], other: 5, out: [c("block")] },
    after: {
      hand: [c("headquarters"), c("heal")],
      other: 3,
      out: [c("block"), c("guerrilla"), c("confuse"), c("block")],
    },
    events: [played(0, "raid", 0)],
    from: [
      [0, 1],
      [1, 2],
      [1, 2],
    ],
  },
  {
    name: "奇袭's cost is a derived 及时补给, which brings two more like it at once",
    before: { hand: [c("raid"), c("heal"), qsD, qsD], other: 4 },
    after: { hand: [c("heal"), qsD, qsD, qsD], other: 2, out: [qsD, c("obstacle"), c("heal")] },
    events: [played(0, "raid", 0)],
    from: [
      [0, [2, 3]],
      [1, 1],
      [1, 1],
    ],
  },
  {
    name: "the other's 奇袭 is met by an own 抵抗, used up from the hand",
    before: { hand: [c("headquarters"), c("resist"), c("raid")], other: 5 },
    after: { hand: [c("headquarters"), c("raid")], other: 3, out: [c("supply_chain"), c("resist")] },
    events: [played(1, "raid", 2)],
    from: [
      [1, 1],
      [0, 1],
    ],
  },
  {
    name: "a 及时补给 taken from the other brings it two derived ones; its count rises",
    before: { hand: [c("headquarters"), c("discard"), c("quick_supply")], other: 3 },
    after: { hand: [c("headquarters"), c("quick_supply")], other: 4, out: [c("quick_supply")] },
    events: [played(0, "discard", 1)],
    from: [[1, 1]],
  },
  {
    name: "a 总部 revealed leaves the hand but not the game: nothing is new out of it",
    before: { hand: [c("headquarters"), c("raid")], other: 5, out: [c("heal")] },
    after: { hand: [c("raid")], other: 4, out: [c("heal")] },
    events: [played(1, "discard", 0)],
    from: [],
  },
  {
    name: "a landing draw: the hand grows, nothing leaves",
    before: { hand: [c("raid")], other: 5, pending: [1, 0] },
    after: { hand: [c("raid"), c("heal")], other: 5 },
    events: [{ kind: "log", text: "玩家1 抽了一张牌。" }],
    from: [],
  },
];

test("which cards left the game in a step, and from which hand and slot", () => {
  for (const k of cases) {
    const got = departures(view(k.before), view(k.after), k.events);
    const fresh = view(k.after).out_of_game.slice(view(k.before).out_of_game.length);
    assert.deepEqual(
      got.map((d) => d.card),
      fresh,
      `${k.name}: every new card, in order`,
    );
    assert.equal(got.length, k.from.length, k.name);
    got.forEach((d, i) => {
      const [seat, slot] = k.from[i]!;
      assert.equal(d.seat, seat, `${k.name}: card ${i}'s seat`);
      const slots = Array.isArray(slot) ? slot : [slot];
      assert.ok(slots.includes(d.slot), `${k.name}: card ${i} from slot ${d.slot}, expected ${slots.join(" or ")}`);
    });
  }
});

const welcome = text({ type: "welcome", seat: 0, code: "K7M2Q9XP", token: "f".repeat(64), grace_s: 120 });
const snapshot = (over: Record<string, unknown>): string =>
  text({ type: "snapshot", view: viewJson(over), log: [], printed: [], opponent: "present", grace_left_s: 0 });

test("a step's discards are cued after its play and ahead of its draws; a snapshot cues none", () => {
  const s = new SeatState();
  s.receive(decode(welcome), 0);
  const hand = [c("headquarters"), c("discard"), c("raid")];
  s.receive(decode(snapshot({ hand, out_of_game: [c("heal")] })), 0);
  assert.deepEqual(s.takeCues(), []);
  s.receive(
    decode(
      text({
        type: "update",
        steps: [
          {
            events: [
              { kind: "played", seat: 0, card: c("discard"), slot: 1 },
              { kind: "sound", name: "play", seat: 0 },
              { kind: "console", text: "玩家1 因效果导致 玩家2 丢弃了卡牌 阻断" },
              { kind: "draw", seat: 0, slot: 2, to_current_row: true, card: c("heal") },
            ],
            view: viewJson({ hand: [hand[0], hand[2]], other_hand_size: 4, out_of_game: [c("heal"), c("block")] }),
          },
        ],
      }),
    ),
    0,
  );
  assert.deepEqual(
    s.takeCues().map((q) => q.kind),
    ["play", "discard", "sound", "draw"],
  );
  // A reload: the snapshot shows the card out of the game already, and nothing moves.
  s.receive(
    decode(snapshot({ hand: [hand[0]], other_hand_size: 3, out_of_game: [c("heal"), c("block"), c("raid")] })),
    0,
  );
  assert.deepEqual(s.takeCues(), []);
});

test("a discard slides for 0.6 s from its slot past the nearest edge, and the queue waits for it", () => {
  assert.equal(DISCARD_FRAMES, 36);
  const targets: Array<[string, typeof WIDE, { x: number; y: number }, { x: number; y: number }]> = [
    ["wide, own row: down", WIDE, { x: 305, y: 620 }, { x: 255, y: 1000 }],
    ["wide, other row: up", WIDE, { x: 785, y: 20 }, { x: 735, y: -200 }],
    ["wide, near the right edge: right", WIDE, { x: 1100, y: 400 }, { x: 1400, y: 300 }],
    ["a tie goes sideways, to the left", WIDE, { x: 100, y: 100 }, { x: -200, y: 0 }],
    ["tall, own row's first slot: left", TALL, { x: 15, y: 1030 }, { x: -200, y: 930 }],
    ["tall, own row's middle slot: down", TALL, { x: 255, y: 1030 }, { x: 205, y: 1440 }],
  ];
  for (const [name, layout, from, to] of targets) assert.deepEqual(exitTarget(layout, from), to, name);

  const card = c("raid");
  const slot = bottomSlot(WIDE, 2);
  const m = new DiscardMotion(WIDE, card, { x: slot.x, y: slot.y });
  assert.deepEqual(m.pose(0), { rect: { x: 545, y: 620, w: 110, h: 150 }, faceUp: true, shadow: 0.5 });
  assert.deepEqual(m.pose(DISCARD_FRAMES / 2)!.rect, { x: 520, y: 810, w: 110, h: 150 }, "half way at half time");
  assert.deepEqual(m.pose(DISCARD_FRAMES)!.rect, { x: 495, y: 1000, w: 110, h: 150 });
  assert.equal(m.pose(DISCARD_FRAMES + 0.5), null);

  const q = new MotionQueue();
  const flight = new DrawFlight(WIDE, card, 0, true);
  q.add(new PlayMotion(WIDE, card, { x: 545, y: 620 }), 0);
  q.add(m, 0);
  q.add(flight, 0);
  const ms = (f: number): number => (f * 1000) / 60;
  const playEnd = ms(PLAY_FRAMES[0] + PLAY_FRAMES[1] + PLAY_FRAMES[2]);
  let landed = 0;
  const never = (): void => {
    landed++;
  };
  assert.equal(q.step(playEnd + 1, never)!.motion, m);
  assert.equal(q.step(playEnd + ms(DISCARD_FRAMES) - 1, never)!.motion, m);
  assert.equal(q.step(playEnd + ms(DISCARD_FRAMES) + 1, never)!.motion, flight);
  assert.equal(landed, 0, "only a draw flight lands");
});
