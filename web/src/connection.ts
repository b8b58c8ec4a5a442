// The page's connection to the match server: one WebSocket with subprotocol kestrava.1 to the
// host the page came from (naming the match in its URL once the code is known), its opening
// request (create, join or resume), and, once seated,
// reconnecting by itself with growing pauses and resuming the seat with its token while the
// grace period lasts.

import { ClientMessage, ProtocolError, SUBPROTOCOL, ServerMessage, decode, encode } from "./protocol";
import { SeatState } from "./seat";

export type Opening =
  | { kind: "create"; computer?: { level: "easy" | "normal" | "hard"; first: "you" | "computer" } }
  | { kind: "join"; code: string }
  | { kind: "resume"; code: string; token: string; orJoin: boolean };

const FIRST_PAUSE_MS = 1000;
const MAX_PAUSE_MS = 8000;
/** Quiet this long, the page asks with an empty probe; quiet twice as long, the link is dead. */
const PROBE_AFTER_MS = 5000;
const DEAD_AFTER_MS = 12000;

export function serverUrl(loc: { protocol: string; host: string }): string {
  return `${loc.protocol === "https:" ? "wss" : "ws"}://${loc.host}/`;
}

/** The handshake's URL for a match: the server's URL with `?m=CODE` when the code is known (a
 *  join, a resume, a reconnect), so that a proxy in front of several servers routes the
 *  connection to the match's server; the bare URL otherwise (a new match). */
export function matchUrl(base: string, code: string): string {
  return code === "" ? base : `${base}?m=${encodeURIComponent(code)}`;
}

/** The code a connection made now is for: the seat's once the server gave it, else the one the
 *  opening names. */
export function knownCode(seatCode: string, o: Opening): string {
  if (seatCode !== "") return seatCode;
  return o.kind === "create" ? "" : o.code;
}

/** What an opening request says on the wire. */
export function openingMessage(o: Opening): ClientMessage {
  switch (o.kind) {
    case "create":
      return o.computer ? { type: "create", computer: o.computer } : { type: "create" };
    case "join":
      return { type: "join", code: o.code };
    case "resume":
      return { type: "resume", code: o.code, token: o.token };
  }
}

/** Round trips measured on this connection, for the page's benchmark: a move to its answer, and
 *  the empty probe to its echo. Bounded, so a long session keeps only the latest. */
export class RoundTrips {
  readonly moves: number[] = [];
  readonly probes: number[] = [];
  private moveSent = new Map<number, number>();
  private probesSent: number[] = [];

  sentMove(id: number, at: number): void {
    this.moveSent.set(id, at);
  }

  answered(id: number | undefined, at: number): void {
    if (id === undefined) return;
    const sent = this.moveSent.get(id);
    if (sent === undefined) return;
    this.moveSent.delete(id);
    push(this.moves, at - sent);
  }

  /** What was sent on a link that dropped is never answered on the next. */
  newLink(): void {
    this.moveSent.clear();
    this.probesSent = [];
  }

  sentProbe(at: number): void {
    this.probesSent.push(at);
  }

  echoed(at: number): void {
    const sent = this.probesSent.shift();
    if (sent !== undefined) push(this.probes, at - sent);
  }
}

function push(list: number[], value: number): void {
  list.push(value);
  if (list.length > 2000) list.shift();
}

export class Session {
  readonly trips = new RoundTrips();
  private socket: WebSocket | null = null;
  private pause = FIRST_PAUSE_MS;
  private retry: number | null = null;
  private watchdog: number | null = null;
  private lastHeard = 0;
  private closed = false;
  private opening: Opening;

  /** `changed` runs after every message and every change of the link. */
  constructor(
    readonly seat: SeatState,
    opening: Opening,
    private readonly url: string,
    private readonly changed: () => void,
    private readonly failedBeforeSeat: (message: string) => void,
  ) {
    this.opening = opening;
    this.connect();
  }

  send(message: ClientMessage | null): void {
    if (!message || !this.socket || this.socket.readyState !== WebSocket.OPEN) return;
    if (message.type === "move") this.trips.sentMove(message.id, performance.now());
    this.socket.send(encode(message));
  }

  /** Sends the empty probe, which the server echoes. */
  probe(): void {
    if (!this.socket || this.socket.readyState !== WebSocket.OPEN) return;
    this.trips.sentProbe(performance.now());
    this.socket.send("");
  }

  /** Leaves the match for good: no reconnecting. */
  close(): void {
    this.closed = true;
    if (this.retry !== null) window.clearTimeout(this.retry);
    if (this.watchdog !== null) window.clearInterval(this.watchdog);
    this.socket?.close(1000);
    this.socket = null;
  }

  private connect(): void {
    this.retry = null;
    let ws: WebSocket;
    try {
      ws = new WebSocket(matchUrl(this.url, knownCode(this.seat.code, this.opening)), SUBPROTOCOL);
    } catch {
      this.lost("无法连接服务器");
      return;
    }
    this.socket = ws;
    this.trips.newLink();
    ws.onopen = () => {
      this.lastHeard = performance.now();
      if (ws.protocol !== SUBPROTOCOL) {
        ws.close();
        this.lost(`服务器拒绝了连接：双方的协议版本不同（本页面使用 ${SUBPROTOCOL}）`);
        return;
      }
      const seated = this.seat.seatedOnce && this.seat.token !== "";
      this.send(
        seated ? { type: "resume", code: this.seat.code, token: this.seat.token } : openingMessage(this.opening),
      );
    };
    ws.onmessage = (e: MessageEvent) => {
      this.lastHeard = performance.now();
      if (typeof e.data !== "string") return;
      let m: ServerMessage;
      try {
        m = decode(e.data);
      } catch (err) {
        if (err instanceof ProtocolError)
          console.warn("KESTRAVA: a message from the server was not understood:", err.message);
        return;
      }
      if (m.type === "probe") this.trips.echoed(this.lastHeard);
      if (m.type === "update" || m.type === "refused") this.trips.answered(m.id, this.lastHeard);
      if (m.type === "snapshot" || m.type === "welcome") this.pause = FIRST_PAUSE_MS;
      if (!this.seat.seatedOnce && m.type === "error") {
        this.beforeSeat(m.code, m.message);
        return;
      }
      this.seat.receive(m, performance.now());
      this.changed();
    };
    ws.onclose = () => {
      if (this.socket !== ws) return;
      this.socket = null;
      if (this.closed) return;
      if (!this.seat.seatedOnce) {
        this.lost("无法连接服务器");
        return;
      }
      this.seat.dropped(performance.now(), "");
      this.changed();
      if (this.seat.link === "reconnecting") {
        this.retry = window.setTimeout(() => this.connect(), this.pause);
        this.pause = Math.min(this.pause * 2, MAX_PAUSE_MS);
      }
    };
    if (this.watchdog === null) {
      this.watchdog = window.setInterval(() => this.watch(), 1000);
    }
  }

  /** A link that stays quiet gets a probe; one that stays quiet longer is taken for dead. */
  private watch(): void {
    const ws = this.socket;
    if (!ws || ws.readyState !== WebSocket.OPEN) return;
    const quiet = performance.now() - this.lastHeard;
    if (quiet > DEAD_AFTER_MS) {
      ws.close();
      ws.onclose?.(new CloseEvent("close"));
    } else if (quiet > PROBE_AFTER_MS) {
      this.probe();
    }
  }

  /** An error before the seat was taken: a stale kept token falls back to joining the free seat. */
  private beforeSeat(code: string, message: string): void {
    if (this.opening.kind === "resume" && (code === "bad_token" || code === "unknown_code")) {
      const { code: matchCode, orJoin } = this.opening;
      this.seat.forget(matchCode);
      if (orJoin && code === "bad_token") {
        this.opening = { kind: "join", code: matchCode };
        this.send(openingMessage(this.opening));
        return;
      }
    }
    this.lost(message || code);
  }

  private lost(message: string): void {
    this.close();
    this.failedBeforeSeat(message);
  }
}
