// What this page's seat knows of its match, built only from the server's messages: the latest
// view, the log, the other player's connection, and the update steps still waiting for their
// draw flights to land. It holds no rules: whether a move is allowed is the server's word (the
// view's legal moves), and whatever the table shows comes from here.

import { departures } from "./departures";
import { CardView, ClientMessage, MatchEvent, OpponentState, ServerMessage, SeatView, UpdateStep } from "./protocol";

export const MAX_LOG = 200;

export type LinkState = "connecting" | "seated" | "reconnecting" | "lost";

/** Something the table shows or plays because of a message: a flight, a play, a card that left
 *  the game (from `seat`'s hand slot as it was before the step), a sound. */
export type Cue =
  | { kind: "play"; seat: number; card: CardView; slot: number }
  | { kind: "discard"; seat: number; card: CardView; slot: number }
  | { kind: "draw"; seat: number; slot: number; card: CardView | null }
  | { kind: "sound"; name: string };

export interface SeatKeeper {
  /** The seat's code and token to keep (a reload resumes with them), or null to forget them. */
  keep(code: string, token: string | null): void;
}

export function countdown(seconds: number): string {
  const s = Math.max(0, Math.ceil(seconds));
  const rest = s % 60;
  return `${Math.floor(s / 60)}:${rest < 10 ? "0" : ""}${rest}`;
}

export class SeatState {
  view: SeatView | null = null;
  log: string[] = [];
  seat = -1;
  code = "";
  token = "";
  graceS = 120;
  link: LinkState = "connecting";
  lostReason = "";
  opponent: OpponentState = "absent";
  opponentDeadline = 0;
  droppedAt = 0;
  againAsked = false;
  opponentAgain = false;
  seatedOnce = false;
  /** Set once a snapshot starts a new match after 再来一局, until the table takes it. */
  newMatch = false;
  private inFlight: number | null = null;
  private nextId = 1;
  private landings: UpdateStep[] = [];
  private inbox: ServerMessage[] = [];
  private cues: Cue[] = [];

  constructor(private readonly keeper: SeatKeeper | null = null) {}

  /** Takes one message; while draws are still to land it waits behind them, in order. */
  receive(message: ServerMessage, nowMs: number): void {
    if (message.type === "probe") return;
    if (this.landings.length > 0 || this.inbox.length > 0) {
      this.inbox.push(message);
      return;
    }
    this.handle(message, nowMs);
  }

  /** The next waiting step, as its draw flight lands; then any message that waited for it. */
  landNext(nowMs: number): void {
    const step = this.landings.shift();
    if (step) this.takeStep(step);
    while (this.landings.length === 0 && this.inbox.length > 0) {
      this.handle(this.inbox.shift()!, nowMs);
    }
  }

  /** With nothing moving on the table, every step still waiting lands at once. */
  settle(nowMs: number): void {
    while (this.landings.length > 0 || this.inbox.length > 0) this.landNext(nowMs);
  }

  get waiting(): boolean {
    return this.landings.length > 0 || this.inbox.length > 0;
  }

  /** Drops the kept token of a match (it is finished, or the token was refused). */
  forget(code: string): void {
    this.keeper?.keep(code, null);
  }

  takeCues(): Cue[] {
    const cues = this.cues;
    this.cues = [];
    return cues;
  }

  /** True while the page may not move: not seated, no opponent, an answer awaited, nothing legal. */
  otherToMove(): boolean {
    return (
      this.link !== "seated" ||
      this.opponent !== "present" ||
      this.inFlight !== null ||
      this.waiting ||
      !this.view ||
      this.view.legal.length === 0
    );
  }

  /** The message for one of this seat's moves, or null when it is not this seat's turn to move. */
  move(move: string): ClientMessage | null {
    if (this.otherToMove()) return null;
    const id = this.nextId++;
    this.inFlight = id;
    return { type: "move", id, move };
  }

  again(): ClientMessage | null {
    if (!this.view || this.view.phase !== "decided" || this.againAsked || this.link !== "seated") return null;
    this.againAsked = true;
    return { type: "again" };
  }

  /** The connection dropped: count down the grace period, unless the match is over. */
  dropped(nowMs: number, reason: string): void {
    this.inFlight = null;
    if (this.link === "lost") return;
    if (!this.seatedOnce) {
      this.link = "lost";
      this.lostReason = reason;
      return;
    }
    if (this.link !== "reconnecting") this.droppedAt = nowMs;
    this.link = "reconnecting";
    if (nowMs >= this.droppedAt + this.graceS * 1000) {
      this.link = "lost";
      this.lostReason = "重连超时";
    }
  }

  /** The lines under the top row that say how the connection and the other player stand. */
  connectionLines(nowMs: number): string[] {
    if (this.view && this.view.phase === "decided") {
      if (this.link !== "seated") return ["连接已断开，无法再来一局"];
      if (this.opponent !== "present") return ["对手已离开"];
      if (this.againAsked) return ["已请求再来一局，等待对手…"];
      if (this.opponentAgain) return ["对手想再来一局"];
      return [];
    }
    switch (this.link) {
      case "connecting":
        return ["正在连接服务器…"];
      case "reconnecting":
        return ["连接已断开，正在重连… " + countdown((this.droppedAt + this.graceS * 1000 - nowMs) / 1000)];
      case "lost":
        return ["连接已断开：" + this.lostReason];
      case "seated":
        break;
    }
    if (this.opponent === "absent") return ["等待对手加入…", "对局码 " + this.code];
    if (this.opponent === "away") {
      return ["对手已断线，等待重连 " + countdown((this.opponentDeadline - nowMs) / 1000)];
    }
    return [];
  }

  /** The next time a countdown line changes, or null when none is shown. */
  nextTick(nowMs: number): number | null {
    const deadline =
      this.link === "reconnecting"
        ? this.droppedAt + this.graceS * 1000
        : this.link === "seated" && this.opponent === "away"
          ? this.opponentDeadline
          : null;
    if (deadline === null || !this.view || this.view.phase === "decided") return null;
    const left = deadline - nowMs;
    if (left <= 0) return null;
    return nowMs + (left % 1000 || 1000);
  }

  private addLog(text: string): void {
    this.log.push(text);
    if (this.log.length > MAX_LOG) this.log.splice(0, this.log.length - MAX_LOG);
  }

  private handle(m: ServerMessage, nowMs: number): void {
    switch (m.type) {
      case "probe":
        return;
      case "welcome":
        this.seat = m.seat;
        this.code = m.code;
        this.token = m.token;
        this.graceS = m.grace_s;
        this.keeper?.keep(m.code, m.token);
        return;
      case "snapshot": {
        const nextMatch = this.seatedOnce && this.view?.phase === "decided" && m.view.phase !== "decided";
        if (nextMatch) {
          this.newMatch = true;
          this.againAsked = false;
          this.opponentAgain = false;
        }
        this.landings = [];
        this.view = m.view;
        // A snapshot replaces everything: its log is this seat's whole log.
        this.log = m.log.slice(-MAX_LOG);
        this.opponent = m.opponent;
        this.opponentDeadline = nowMs + m.grace_left_s * 1000;
        this.inFlight = null;
        this.link = "seated";
        this.seatedOnce = true;
        return;
      }
      case "update":
        if (m.id !== undefined && m.id === this.inFlight) this.inFlight = null;
        if (m.steps.length === 0) return;
        this.takeStep(m.steps[0]!);
        this.landings = m.steps.slice(1);
        return;
      case "refused":
        if (m.id !== undefined && m.id === this.inFlight) this.inFlight = null;
        this.addLog(m.reason);
        return;
      case "opponent":
        this.opponent = m.state;
        this.opponentAgain = m.again;
        this.opponentDeadline = nowMs + m.grace_left_s * 1000;
        return;
      case "error":
        if (m.code === "bad_token" || !this.seatedOnce) {
          this.link = "lost";
          this.lostReason = m.message || m.code;
          if (m.code === "bad_token" || m.code === "unknown_code") this.keeper?.keep(this.code, null);
          return;
        }
        this.addLog("服务器：" + m.message);
        return;
    }
  }

  /** Takes a step's view and cues its events; the cards it put out of the game go right after
   *  its play (their cause), ahead of the draws it started. */
  private takeStep(step: UpdateStep): void {
    const before = this.view;
    this.view = step.view;
    const first = this.cues.length;
    for (const e of step.events) this.cue(e);
    if (!before) return;
    const gone: Cue[] = departures(before, step.view, step.events).map((d) => ({ kind: "discard", ...d }));
    if (gone.length === 0) return;
    let at = first;
    for (let i = first; i < this.cues.length; i++) if (this.cues[i]!.kind === "play") at = i + 1;
    this.cues.splice(at, 0, ...gone);
  }

  private cue(e: MatchEvent): void {
    switch (e.kind) {
      case "log":
      case "console":
        this.addLog(e.text);
        return;
      case "played":
        this.cues.push({ kind: "play", seat: e.seat, card: e.card, slot: e.slot });
        return;
      case "draw":
        this.cues.push({ kind: "draw", seat: e.seat, slot: e.slot, card: e.card ?? null });
        return;
      case "sound":
        this.cues.push({ kind: "sound", name: e.name });
        return;
    }
  }
}
