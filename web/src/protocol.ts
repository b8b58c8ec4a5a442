// The wire form of the match server's messages (subprotocol kestrava.1): what the page sends and
// a checked decoding of what it receives. A message that does not have the documented shape is
// refused here, so the rest of the page works only with well-formed values.

export const SUBPROTOCOL = "kestrava.1";

export type CardKind =
  | "discard"
  | "raid"
  | "supply_chain"
  | "quick_supply"
  | "heal"
  | "confuse"
  | "guerrilla"
  | "resist"
  | "block"
  | "obstacle"
  | "headquarters";

export const KIND_NAMES: Readonly<Record<CardKind, string>> = {
  discard: "弃牌",
  raid: "奇袭",
  supply_chain: "补给链",
  quick_supply: "及时补给",
  heal: "治疗",
  confuse: "混乱",
  guerrilla: "游击",
  resist: "抵抗",
  block: "阻断",
  obstacle: "障碍",
  headquarters: "总部",
};

export interface CardView {
  kind: CardKind;
  derived: boolean;
}
export type HqState = "in_hand" | "revealed" | "destroyed";
export type Phase = "mulligan" | "play" | "decided";
export type OpponentState = "absent" | "present" | "away";

export interface SeatView {
  seat: number;
  names: [string, string];
  hand: CardView[];
  other_hand_size: number;
  headquarters: [HqState, HqState];
  pending_draws: [number, number];
  deck_size: number;
  played_pile: CardView[];
  out_of_game: CardView[];
  phase: Phase;
  current_seat: number;
  turn: number;
  plays_this_turn: number;
  max_plays_per_turn: number;
  mulligan_done: [boolean, boolean];
  mulligan_selection: number[];
  winner: number | null;
  drawn: boolean;
  legal: string[];
}

export type MatchEvent =
  | { kind: "log"; text: string }
  | { kind: "console"; text: string }
  | { kind: "played"; seat: number; card: CardView; slot: number }
  | { kind: "draw"; seat: number; slot: number; to_current_row: boolean; card?: CardView }
  | { kind: "sound"; name: string; seat: number };

export interface UpdateStep {
  events: MatchEvent[];
  view: SeatView;
}

export type ServerMessage =
  | { type: "probe" }
  | { type: "welcome"; seat: number; code: string; token: string; grace_s: number }
  | {
      type: "snapshot";
      view: SeatView;
      log: string[];
      printed: number[];
      opponent: OpponentState;
      grace_left_s: number;
    }
  | { type: "update"; id?: number; steps: UpdateStep[] }
  | { type: "refused"; id?: number; reason: string }
  | { type: "opponent"; state: OpponentState; grace_left_s: number; again: boolean }
  | { type: "error"; code: string; message: string };

export type ComputerLevel = "easy" | "normal" | "hard";
export type ClientMessage =
  | { type: "create"; computer?: { level: ComputerLevel; first: "you" | "computer" } }
  | { type: "join"; code: string }
  | { type: "resume"; code: string; token: string }
  | { type: "move"; id: number; move: string }
  | { type: "again" };

export class ProtocolError extends Error {}

/** The text to send for a client message (compact JSON, as the server reads any JSON). */
export function encode(message: ClientMessage): string {
  return JSON.stringify(message);
}

type Json = unknown;

function fail(what: string): never {
  throw new ProtocolError(what);
}

function obj(v: Json, what: string): Record<string, Json> {
  if (typeof v !== "object" || v === null || Array.isArray(v)) fail(`${what}: not an object`);
  return v as Record<string, Json>;
}

function str(o: Record<string, Json>, key: string): string {
  const v = o[key];
  if (typeof v !== "string") fail(`${key}: not a string`);
  return v;
}

function int(o: Record<string, Json>, key: string, min = 0, max = Number.MAX_SAFE_INTEGER): number {
  const v = o[key];
  if (typeof v !== "number" || !Number.isInteger(v) || v < min || v > max) fail(`${key}: not an integer in range`);
  return v;
}

function bool(o: Record<string, Json>, key: string): boolean {
  const v = o[key];
  if (typeof v !== "boolean") fail(`${key}: not a boolean`);
  return v;
}

function arr(o: Record<string, Json>, key: string): Json[] {
  const v = o[key];
  if (!Array.isArray(v)) fail(`${key}: not an array`);
  return v;
}

function oneOf<T extends string>(v: Json, allowed: readonly T[], what: string): T {
  if (typeof v !== "string" || !(allowed as readonly string[]).includes(v)) fail(`${what}: unexpected value`);
  return v as T;
}

function pair<T>(o: Record<string, Json>, key: string, item: (v: Json) => T): [T, T] {
  const a = arr(o, key);
  if (a.length !== 2) fail(`${key}: not a pair`);
  return [item(a[0]), item(a[1])];
}

const KINDS = Object.keys(KIND_NAMES) as CardKind[];
const SEAT_MAX = 1;
const SLOT_MAX = 99;

function card(v: Json): CardView {
  const o = obj(v, "card");
  return { kind: oneOf(o["kind"], KINDS, "kind"), derived: bool(o, "derived") };
}

function countOf(v: Json): number {
  if (typeof v !== "number" || !Number.isInteger(v) || v < 0 || v > 1000) fail("count out of range");
  return v;
}

function boolOf(v: Json): boolean {
  if (typeof v !== "boolean") fail("not a boolean");
  return v;
}

export function decodeView(v: Json): SeatView {
  const o = obj(v, "view");
  const names = pair(o, "names", (n) => (typeof n === "string" ? n : fail("names: not a string")));
  const winnerRaw = o["winner"];
  const winner = winnerRaw === null ? null : int(o, "winner", 0, SEAT_MAX);
  const hand = arr(o, "hand").map(card);
  const selection = arr(o, "mulligan_selection").map((s) => {
    if (typeof s !== "number" || !Number.isInteger(s) || s < 0 || s > SLOT_MAX) fail("selection out of range");
    return s;
  });
  const legal = arr(o, "legal").map((m) => (typeof m === "string" ? m : fail("legal: not a string")));
  return {
    seat: int(o, "seat", 0, SEAT_MAX),
    names,
    hand,
    other_hand_size: int(o, "other_hand_size", 0, 1000),
    headquarters: pair(o, "headquarters", (h) =>
      oneOf(h, ["in_hand", "revealed", "destroyed"] as const, "headquarters"),
    ),
    pending_draws: pair(o, "pending_draws", countOf),
    deck_size: int(o, "deck_size", 0, 10000),
    played_pile: arr(o, "played_pile").map(card),
    out_of_game: arr(o, "out_of_game").map(card),
    phase: oneOf(o["phase"], ["mulligan", "play", "decided"] as const, "phase"),
    current_seat: int(o, "current_seat", 0, SEAT_MAX),
    turn: int(o, "turn"),
    plays_this_turn: int(o, "plays_this_turn", 0, 1000),
    max_plays_per_turn: int(o, "max_plays_per_turn", 0, 1000),
    mulligan_done: pair(o, "mulligan_done", boolOf),
    mulligan_selection: selection,
    winner,
    drawn: bool(o, "drawn"),
    legal,
  };
}

function decodeEvent(v: Json): MatchEvent | null {
  const o = obj(v, "event");
  switch (o["kind"]) {
    case "log":
    case "console":
      return { kind: o["kind"], text: str(o, "text") };
    case "played":
      return {
        kind: "played",
        seat: int(o, "seat", 0, SEAT_MAX),
        card: card(o["card"]),
        slot: int(o, "slot", 0, SLOT_MAX),
      };
    case "draw": {
      const e: MatchEvent = {
        kind: "draw",
        seat: int(o, "seat", 0, SEAT_MAX),
        slot: int(o, "slot", 0, SLOT_MAX),
        to_current_row: bool(o, "to_current_row"),
      };
      if (o["card"] !== undefined) e.card = card(o["card"]);
      return e;
    }
    case "sound":
      return { kind: "sound", name: str(o, "name"), seat: int(o, "seat", 0, SEAT_MAX) };
    default:
      return null; // a kind this page does not know yet shows nothing
  }
}

function optionalId(o: Record<string, Json>): { id?: number } {
  return o["id"] === undefined ? {} : { id: int(o, "id") };
}

/** One server text frame as a message; throws ProtocolError when it is not a documented one. */
export function decode(text: string): ServerMessage {
  if (text === "") return { type: "probe" };
  let parsed: Json;
  try {
    parsed = JSON.parse(text);
  } catch {
    fail("not JSON");
  }
  const o = obj(parsed, "message");
  switch (o["type"]) {
    case "welcome":
      return {
        type: "welcome",
        seat: int(o, "seat", 0, SEAT_MAX),
        code: str(o, "code"),
        token: str(o, "token"),
        grace_s: int(o, "grace_s"),
      };
    case "snapshot": {
      const log = arr(o, "log").map((l) => (typeof l === "string" ? l : fail("log: not a string")));
      const printedRaw = o["printed"] === undefined ? [] : arr(o, "printed");
      let last = -1;
      const printed = printedRaw.map((p) => {
        if (typeof p !== "number" || !Number.isInteger(p) || p <= last || p >= log.length) fail("printed: bad index");
        last = p;
        return p;
      });
      return {
        type: "snapshot",
        view: decodeView(o["view"]),
        log,
        printed,
        opponent: oneOf(o["opponent"], ["absent", "present", "away"] as const, "opponent"),
        grace_left_s: int(o, "grace_left_s"),
      };
    }
    case "update": {
      const steps = arr(o, "steps").map((s) => {
        const so = obj(s, "step");
        const events = arr(so, "events")
          .map(decodeEvent)
          .filter((e): e is MatchEvent => e !== null);
        return { events, view: decodeView(so["view"]) };
      });
      return { type: "update", ...optionalId(o), steps };
    }
    case "refused":
      return { type: "refused", ...optionalId(o), reason: str(o, "reason") };
    case "opponent":
      return {
        type: "opponent",
        state: oneOf(o["state"], ["absent", "present", "away"] as const, "state"),
        grace_left_s: int(o, "grace_left_s"),
        again: o["again"] === undefined ? false : bool(o, "again"),
      };
    case "error":
      return { type: "error", code: str(o, "code"), message: str(o, "message") };
    default:
      fail("unknown message type");
  }
}
