import { test } from "node:test";
import assert from "node:assert/strict";
import { Opening, Session, knownCode, matchUrl } from "../src/connection";
import { SeatState } from "../src/seat";
import { text, viewJson } from "./fixtures";

test("the handshake URL names the match once its code is known", () => {
  const cases: Array<[string, Opening, string]> = [
    ["", { kind: "create" }, "ws://h:7410/"],
    ["", { kind: "create", computer: { level: "easy", first: "you" } }, "ws://h:7410/"],
    ["", { kind: "join", code: "K7M2Q9XP" }, "ws://h:7410/?m=K7M2Q9XP"],
    ["", { kind: "join", code: "k7 m&x" }, "ws://h:7410/?m=k7%20m%26x"],
    ["", { kind: "resume", code: "K7M2Q9XP", token: "t", orJoin: true }, "ws://h:7410/?m=K7M2Q9XP"],
    // The server's code wins over the typed one once the seat has it.
    ["K7M2Q9XP", { kind: "join", code: "k7m2q9xp" }, "ws://h:7410/?m=K7M2Q9XP"],
    ["K7M2Q9XP", { kind: "create" }, "ws://h:7410/?m=K7M2Q9XP"],
  ];
  for (const [seatCode, opening, url] of cases) {
    assert.equal(matchUrl("ws://h:7410/", knownCode(seatCode, opening)), url, JSON.stringify([seatCode, opening]));
  }
});

// A stand-in for the browser's WebSocket that notes every URL opened and lets the test play the
// server's side.
class FakeSocket {
  static readonly OPEN = 1;
  static opened: FakeSocket[] = [];
  readyState = 0;
  protocol = "";
  sent: string[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((e: { data: unknown }) => void) | null = null;
  onclose: ((e?: unknown) => void) | null = null;
  constructor(
    readonly url: string,
    readonly subprotocol: string,
  ) {
    FakeSocket.opened.push(this);
  }
  send(data: string): void {
    this.sent.push(data);
  }
  close(): void {
    this.readyState = 3;
  }
  open(): void {
    this.readyState = FakeSocket.OPEN;
    this.protocol = this.subprotocol;
    this.onopen?.();
  }
  receive(message: unknown): void {
    this.onmessage?.({ data: text(message) });
  }
}

test("a created match reconnects to its code's URL, a join opens it at once", () => {
  const timers: Array<() => void> = [];
  const g = globalThis as unknown as Record<string, unknown>;
  g["WebSocket"] = FakeSocket;
  g["window"] = {
    setTimeout: (fn: () => void) => timers.push(fn),
    clearTimeout: () => undefined,
    setInterval: () => 0,
    clearInterval: () => undefined,
  };
  FakeSocket.opened = [];

  const seat = new SeatState();
  const session = new Session(
    seat,
    { kind: "create" },
    "ws://h:7410/",
    () => undefined,
    () => undefined,
  );
  const first = FakeSocket.opened[0]!;
  assert.equal(first.url, "ws://h:7410/");
  first.open();
  assert.deepEqual(first.sent, [text({ type: "create" })]);
  first.receive({ type: "welcome", seat: 0, code: "K7M2Q9XP", token: "f".repeat(64), grace_s: 120 });
  first.receive({ type: "snapshot", view: viewJson(), log: [], printed: [], opponent: "absent", grace_left_s: 0 });
  first.onclose?.();
  assert.equal(timers.length, 1, "a seated page tries again");
  timers[0]!();
  const second = FakeSocket.opened[1]!;
  assert.equal(second.url, "ws://h:7410/?m=K7M2Q9XP");
  second.open();
  assert.deepEqual(second.sent, [text({ type: "resume", code: "K7M2Q9XP", token: "f".repeat(64) })]);
  session.close();

  const joining = new Session(
    new SeatState(),
    { kind: "join", code: "k7m2q9xp" },
    "ws://h:7410/",
    () => undefined,
    () => undefined,
  );
  assert.equal(FakeSocket.opened[2]!.url, "ws://h:7410/?m=k7m2q9xp");
  joining.close();
});
