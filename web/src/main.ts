// The page: the start page, the rules and the table, and what ties them to the match server.
// The table is painted only when something changed; frames follow each other only while a card
// is moving.

import { Session, Opening, serverUrl } from "./connection";
import { Focus, Guard, ZoomTarget, keyAction, pointerAction, Action } from "./input";
import { Layout, Point, bottomSlot, chooseLayout, fitScale, topSlot } from "./layout";
import { DiscardMotion, DrawFlight, MotionQueue, PlayMotion } from "./motion";
import { PictureStore } from "./pictures";
import { CardView, ComputerLevel } from "./protocol";
import { SeatState } from "./seat";
import { showRules, parseCardTable } from "./screens/rules";
import { TablePainter } from "./table";
import { Audio } from "./audio";
import { keepSeat, keptSeat, loadSettings, normaliseCode, saveSettings } from "./storage";

const $ = <T extends HTMLElement>(id: string): T => {
  const e = document.getElementById(id);
  if (!e) throw new Error(`the page lacks #${id}`);
  return e as T;
};

const screens = { start: $("start"), rules: $("rules"), table: $("table") };
const canvas = $<HTMLCanvasElement>("board");
const stage = $("stage");
const startMessage = $("start-message");
const ctx = canvas.getContext("2d", { alpha: false })!;
const painter = new TablePainter(ctx);

let settings = loadSettings();
const audio = new Audio(settings);
const pictures = new PictureStore(() => invalidate());
const descriptions = new Map<string, string>();
const motions = new MotionQueue();
const focus = new Focus();

let session: Session | null = null;
let seat: SeatState | null = null;
let againstComputer = false;
let layout: Layout = chooseLayout(window.innerWidth, window.innerHeight);
let scale = 1;
let zoom: ZoomTarget | null = null;
let zoomCard: CardView | null = null;
let frameAsked = false;
let tickTimer: number | null = null;
let rulesReturn: keyof typeof screens = "start";
let firstTableMarked = false;

/** What the page measures of itself, read by scripts/web-bench.sh: each animation frame's start
 *  and the time its work took, and the round trips of its connection. */
const measured = { frames: [] as Array<[number, number]>, session: () => session };
(window as unknown as { kestravaMeasured: typeof measured }).kestravaMeasured = measured;

const channel = typeof BroadcastChannel !== "undefined" ? new BroadcastChannel("kestrava") : null;

// ---- screens ----

function show(name: keyof typeof screens): void {
  for (const [key, el] of Object.entries(screens)) el.hidden = key !== name;
  audio.setTableUp(name === "table");
  if (name !== "table") document.body.dataset["state"] = name;
  if (name === "table") {
    resize();
    canvas.focus();
  }
}

function showStart(message = ""): void {
  startMessage.textContent = message;
  show("start");
}

function openRules(): void {
  rulesReturn = screens.table.hidden ? "start" : "table";
  show("rules");
  showRules($("rules-body")).catch(() => undefined);
}

$("menu-friend").onclick = () => {
  $("friend-panel").hidden = !$("friend-panel").hidden;
  $("computer-panel").hidden = true;
};
$("menu-computer").onclick = () => {
  $("computer-panel").hidden = !$("computer-panel").hidden;
  $("friend-panel").hidden = true;
};
$("menu-rules").onclick = openRules;
$("table-rules").onclick = openRules;
$("rules-close").onclick = () => show(rulesReturn);
$("create").onclick = () => begin({ kind: "create" }, false);
const joinTyped = (): void => {
  const code = normaliseCode($<HTMLInputElement>("code-input").value);
  if (!code) {
    startMessage.textContent = "对局码是 8 位字母和数字";
    return;
  }
  begin({ kind: "join", code }, false);
};
$("join").onclick = joinTyped;
$<HTMLInputElement>("code-input").onkeydown = (e) => {
  if (e.key === "Enter") joinTyped();
};
$("start-computer").onclick = () => {
  const level = (document.querySelector<HTMLInputElement>('input[name="level"]:checked')?.value ??
    "normal") as ComputerLevel;
  const first =
    document.querySelector<HTMLInputElement>('input[name="first"]:checked')?.value === "computer" ? "computer" : "you";
  begin({ kind: "create", computer: { level, first } }, true);
};
$("to-menu").onclick = () => leave();
$("end-menu").onclick = () => leave();
$("again").onclick = () => {
  if (seat) session?.send(seat.again());
  invalidate();
};

// ---- sound settings ----

function applySettings(): void {
  saveSettings(settings);
  audio.update(settings);
  $("mute").textContent = settings.muted ? "音效 关" : "音效 开";
  $("mute").setAttribute("aria-pressed", String(settings.muted));
  $("music").textContent = settings.music ? "音乐 开" : "音乐 关";
  $("music").setAttribute("aria-pressed", String(settings.music));
  $<HTMLInputElement>("volume").value = String(Math.round(settings.volume * 100));
}
$("mute").onclick = () => {
  settings = { ...settings, muted: !settings.muted };
  applySettings();
};
$("music").onclick = () => {
  settings = { ...settings, music: !settings.music };
  applySettings();
};
$<HTMLInputElement>("volume").oninput = (e) => {
  settings = { ...settings, volume: Number((e.target as HTMLInputElement).value) / 100 };
  applySettings();
};
applySettings();
document.addEventListener("pointerdown", () => audio.unlock(), { capture: true });
document.addEventListener("keydown", () => audio.unlock(), { capture: true });

// ---- the match ----

function begin(opening: Opening, computer: boolean): void {
  leave(false);
  againstComputer = computer;
  startMessage.textContent = "";
  seat = new SeatState({ keep: (code, token) => keepSeat(code, token, computer) });
  const thisSeat = seat;
  session = new Session(
    seat,
    opening,
    serverUrl(location),
    () => changed(thisSeat),
    (message) => {
      if (seat !== thisSeat) return;
      leave(false);
      showStart(message);
    },
  );
  show("table");
  document.body.dataset["state"] = "connecting";
  invalidate();
}

/** Leaves the match on show (for good: its kept seat is forgotten) and goes back to the start. */
function leave(toStart = true): void {
  if (session) session.close();
  if (seat && seat.code && toStart) keepSeat(seat.code, null);
  session = null;
  seat = null;
  motions.clear();
  zoom = null;
  zoomCard = null;
  $("end").hidden = true;
  $("share").hidden = true;
  if (location.hash) history.replaceState(null, "", location.pathname + location.search);
  if (toStart) showStart();
}

function changed(s: SeatState): void {
  if (s !== seat) return;
  if (answerHold !== null) {
    window.clearTimeout(answerHold);
    answerHold = null;
  }
  if (s.newMatch) {
    s.newMatch = false;
    motions.clear();
    zoom = null;
    zoomCard = null;
  }
  if (s.code && location.hash !== "#" + s.code) history.replaceState(null, "", "#" + s.code);
  takeCues(performance.now());
  invalidate();
}

function takeCues(now: number): void {
  if (!seat) return;
  for (const cue of seat.takeCues()) {
    switch (cue.kind) {
      case "sound":
        audio.play(cue.name);
        break;
      case "draw": {
        const own = cue.seat === seat.seat;
        motions.add(new DrawFlight(layout, own ? cue.card : null, cue.slot, own), now);
        break;
      }
      case "play": {
        const own = cue.seat === seat.seat;
        const from = own ? bottomSlot(layout, cue.slot) : topSlot(layout, cue.slot);
        motions.add(new PlayMotion(layout, cue.card, { x: from.x, y: from.y }), now);
        break;
      }
      case "discard": {
        const own = cue.seat === seat.seat;
        const from = own ? bottomSlot(layout, cue.slot) : topSlot(layout, cue.slot);
        motions.add(new DiscardMotion(layout, cue.card, { x: from.x, y: from.y }), now);
        break;
      }
    }
  }
}

channel?.addEventListener("message", (e: MessageEvent) => {
  const ask = (e.data as { ask?: unknown } | null)?.ask;
  if (typeof ask === "string" && seat && seat.code === ask && seat.link !== "lost") channel.postMessage({ held: ask });
});

/** Whether another tab of this browser plays the seat kept for `code` right now. */
function heldElsewhere(code: string): Promise<boolean> {
  if (!channel) return Promise.resolve(false);
  return new Promise((resolve) => {
    const listen = (e: MessageEvent): void => {
      if ((e.data as { held?: unknown } | null)?.held === code) done(true);
    };
    const done = (held: boolean): void => {
      channel.removeEventListener("message", listen);
      resolve(held);
    };
    channel.addEventListener("message", listen);
    channel.postMessage({ ask: code });
    window.setTimeout(() => done(false), 250);
  });
}

// ---- painting ----

function invalidate(): void {
  if (frameAsked || screens.table.hidden) return;
  frameAsked = true;
  requestAnimationFrame(frame);
}

function guard(): Guard {
  return {
    zoomOpen: zoom !== null,
    animating: motions.busy || (seat?.waiting ?? false),
    otherToMove: seat ? seat.otherToMove() : true,
  };
}

function frame(now: number): void {
  frameAsked = false;
  if (!seat || screens.table.hidden) return;
  const workStart = performance.now();
  const moving = motions.step(now, () => {
    seat?.landNext(now);
    takeCues(now);
  });
  if (!moving && seat.waiting) {
    seat.settle(now);
    takeCues(now);
  }
  const view = seat.view;
  publish();
  if (!view) {
    paintWaiting();
  } else {
    const g = guard();
    painter.paint({
      layout,
      view,
      log: seat.log,
      connectionLines: seat.connectionLines(performance.now()),
      buttonGrey: g.animating || g.otherToMove,
      waitingLine: computerThinking() ? "电脑思考中…" : "",
      moving: moving ? { card: moving.motion.card, pose: moving.pose } : null,
      zoom,
      zoomCard,
      focus: focus.shown ? { row: focus.row, slot: focus.slot } : null,
      descriptions,
      pictures,
    });
  }
  if (view && !firstTableMarked) {
    firstTableMarked = true;
    performance.mark("kestrava-first-table");
  }
  measured.frames.push([now, performance.now() - workStart]);
  if (measured.frames.length > 5000) measured.frames.shift();
  if (motions.busy || seat.waiting) invalidate();
  scheduleTick(now);
}

/** Whether the table says the computer is thinking: its match, its move, the link up. */
function computerThinking(): boolean {
  const view = seat?.view;
  return (
    againstComputer && !!view && view.phase !== "decided" && view.current_seat !== view.seat && seat?.link === "seated"
  );
}

function paintWaiting(): void {
  ctx.fillStyle = "rgb(245,245,220)";
  ctx.fillRect(0, 0, layout.width, layout.height);
  ctx.fillStyle = "#000";
  ctx.font = `${layout.font}px sans-serif`;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  const lines = seat ? seat.connectionLines(performance.now()) : [];
  lines.forEach((l, i) => ctx.fillText(l, layout.width / 2, layout.height / 2 + 35 * i));
}

/** A countdown on show changes once a second: one repaint then, nothing in between. */
function scheduleTick(now: number): void {
  if (tickTimer !== null) window.clearTimeout(tickTimer);
  tickTimer = null;
  const next = seat?.nextTick(now);
  if (next !== null && next !== undefined)
    tickTimer = window.setTimeout(() => invalidate(), Math.max(10, next - now + 5));
}

/** The page's state for the player's eyes outside the canvas, and for tests that read it. */
function publish(): void {
  if (!seat) return;
  const v = seat.view;
  const b = document.body.dataset;
  const state =
    seat.link === "lost"
      ? "lost"
      : !v
        ? "connecting"
        : v.phase === "decided"
          ? "decided"
          : seat.opponent === "absent"
            ? "waiting"
            : v.phase;
  b["state"] = state;
  b["link"] = seat.link;
  b["seat"] = String(seat.seat);
  b["code"] = seat.code;
  b["opponent"] = seat.opponent;
  const g = guard();
  const idle = !g.animating && !g.otherToMove && !g.zoomOpen;
  b["legal"] = idle && v ? v.legal.join(",") : "";
  b["turn"] = v ? String(v.turn) : "";
  b["current"] = v ? String(v.current_seat) : "";
  b["winner"] = v && v.phase === "decided" ? (v.winner === null ? "draw" : String(v.winner)) : "";
  b["zoom"] = zoom ? "open" : "";
  b["thinking"] = computerThinking() ? "1" : "";
  b["layout"] = layout.name;
  canvas.dataset["targets"] = JSON.stringify(targets());
  const share = $("share");
  const link = `${location.origin}/#${seat.code}`;
  share.hidden = !(v && seat.opponent === "absent" && !againstComputer && seat.link === "seated");
  if (!share.hidden && $("share-link").textContent !== link) $("share-link").textContent = link;
  $("end").hidden = !(v && v.phase === "decided");
  $<HTMLButtonElement>("again").disabled = seat.againAsked || seat.link !== "seated" || seat.opponent !== "present";
}

/** Where each kind of move is touched, in CSS pixels from the canvas's corner. */
function targets(): Record<string, [number, number]> {
  const out: Record<string, [number, number]> = {};
  const centre = (r: { x: number; y: number; w: number; h: number }): [number, number] => [
    Math.round((r.x + r.w / 2) * scale),
    Math.round((r.y + r.h / 2) * scale),
  ];
  const v = seat?.view;
  if (!v) return out;
  v.hand.forEach((_, i) => (out[`slot ${i}`] = centre(bottomSlot(layout, i))));
  for (let k = 0; k < v.other_hand_size; k++) out[`top ${k}`] = centre(topSlot(layout, k));
  out["end"] = centre(layout.endButton);
  out["confirm"] = centre(layout.confirmButton);
  return out;
}

function resize(): void {
  const w = stage.clientWidth || window.innerWidth;
  const h = stage.clientHeight || window.innerHeight;
  const next = chooseLayout(window.innerWidth, window.innerHeight);
  if (next !== layout) {
    layout = next;
    motions.clear();
  }
  scale = fitScale(layout, w, h);
  const dpr = window.devicePixelRatio || 1;
  const cssW = Math.floor(layout.width * scale);
  const cssH = Math.floor(layout.height * scale);
  canvas.style.width = `${cssW}px`;
  canvas.style.height = `${cssH}px`;
  canvas.width = Math.max(1, Math.round(cssW * dpr));
  canvas.height = Math.max(1, Math.round(cssH * dpr));
  ctx.setTransform(canvas.width / layout.width, 0, 0, canvas.height / layout.height, 0, 0);
  invalidate();
}
new ResizeObserver(() => resize()).observe(stage);

// ---- input ----

function act(a: Action): void {
  if (!seat) return;
  switch (a.kind) {
    case "move": {
      const message = seat.move(a.move);
      session?.send(message);
      if (message) {
        holdPaintForAnswer();
        return;
      }
      break;
    }
    case "zoom": {
      const v = seat.view;
      if (!v) return;
      zoom = a.target;
      zoomCard = a.target.row === "bottom" ? (v.hand[a.target.slot] ?? null) : null;
      break;
    }
    case "closeZoom":
      zoom = null;
      zoomCard = null;
      break;
    case "again":
      session?.send(seat.again());
      break;
    case "rules":
      openRules();
      return;
    case "focus":
    case "none":
      break;
  }
  invalidate();
}

/** How long after sending a move the table waits for the answer before it paints the wait (the
 *  greyed button). A frame's work runs on the thread that takes the answer, so a frame painted
 *  in between holds a quick answer up by that work (about 3 ms of the page's 4 ms round trip on
 *  loopback); an answer within the hold is painted at once, with the move's result. */
const ANSWER_HOLD_MS = 50;
let answerHold: number | null = null;

function holdPaintForAnswer(): void {
  if (answerHold !== null) window.clearTimeout(answerHold);
  answerHold = window.setTimeout(() => {
    answerHold = null;
    invalidate();
  }, ANSWER_HOLD_MS);
}

function tablePoint(e: PointerEvent | MouseEvent): Point {
  const r = canvas.getBoundingClientRect();
  return { x: ((e.clientX - r.left) / r.width) * layout.width, y: ((e.clientY - r.top) / r.height) * layout.height };
}

const LONG_PRESS_MS = 500;
let press: { id: number; at: Point; timer: number; long: boolean } | null = null;

canvas.addEventListener("contextmenu", (e) => e.preventDefault());
canvas.addEventListener("pointerdown", (e) => {
  if (!seat?.view) return;
  const p = tablePoint(e);
  if (e.pointerType === "mouse") {
    if (e.button !== 0 && e.button !== 2) return;
    act(pointerAction(layout, seat.view, p, e.button === 2, guard()));
    return;
  }
  // Touch and pen: a tap acts on release, a long press enlarges the card under it.
  if (press) window.clearTimeout(press.timer);
  const started = { id: e.pointerId, at: p, long: false, timer: 0 };
  started.timer = window.setTimeout(() => {
    started.long = true;
    if (seat?.view) act(pointerAction(layout, seat.view, started.at, true, guard()));
  }, LONG_PRESS_MS);
  press = started;
});
canvas.addEventListener("pointerup", (e) => {
  if (!press || press.id !== e.pointerId) return;
  window.clearTimeout(press.timer);
  const done = press;
  press = null;
  if (done.long || !seat?.view) return;
  const p = tablePoint(e);
  const moved = Math.hypot(p.x - done.at.x, p.y - done.at.y);
  if (moved > 30) return;
  act(pointerAction(layout, seat.view, done.at, false, guard()));
});
canvas.addEventListener("pointercancel", () => {
  if (press) window.clearTimeout(press.timer);
  press = null;
});

document.addEventListener("keydown", (e) => {
  if (screens.rules.hidden === false) {
    if (e.key === "Escape" || e.key === "F1") {
      e.preventDefault();
      show(rulesReturn);
    }
    return;
  }
  if (screens.table.hidden || !seat?.view || e.repeat || e.altKey || e.ctrlKey || e.metaKey) {
    if (e.key === "F1" && !screens.start.hidden) {
      e.preventDefault();
      openRules();
    }
    return;
  }
  if (e.key === "m" || e.key === "M") {
    settings = { ...settings, music: !settings.music };
    applySettings();
    return;
  }
  if (e.key === "+" || e.key === "=" || e.key === "-" || e.key === "_") {
    const step = e.key === "+" || e.key === "=" ? 0.1 : -0.1;
    settings = { ...settings, volume: Math.max(0, Math.min(1, Math.round((settings.volume + step) * 10) / 10)) };
    applySettings();
    return;
  }
  const target = e.target as HTMLElement | null;
  if (target && target !== canvas && target !== document.body && target.tagName !== "CANVAS") {
    if (e.key === "Enter" || e.key === " ") return; // a focused button takes its own keys
  }
  const a = keyAction(e.key, seat.view, focus, guard());
  if (a.kind === "none") return;
  e.preventDefault();
  act(a);
});

// ---- copy and share ----

$("copy").onclick = async () => {
  const link = $("share-link").textContent ?? "";
  let ok = false;
  try {
    await navigator.clipboard.writeText(link);
    ok = true;
  } catch {
    const range = document.createRange();
    range.selectNodeContents($("share-link"));
    const sel = window.getSelection();
    sel?.removeAllRanges();
    sel?.addRange(range);
    try {
      ok = document.execCommand("copy");
    } catch {
      ok = false;
    }
  }
  $("copied").textContent = ok ? "已复制" : "请手动复制链接";
};
if (typeof navigator.share === "function") {
  $("share-button").hidden = false;
  $("share-button").onclick = () => {
    navigator
      .share({ title: "KESTRAVA", text: "来和我打一局 KESTRAVA", url: $("share-link").textContent ?? "" })
      .catch(() => undefined);
  };
}

// ---- start ----

async function loadDescriptions(): Promise<void> {
  try {
    const answer = await fetch("/cards.json");
    if (!answer.ok) return;
    for (const row of parseCardTable(await answer.json())) descriptions.set(row.name, row.description);
    invalidate();
  } catch {
    // Without the table the hand's drawn faces show the names only.
  }
}

async function boot(): Promise<void> {
  loadDescriptions().catch(() => undefined);
  const code = normaliseCode(decodeURIComponent(location.hash.slice(1)));
  if (!code) {
    if (location.hash) history.replaceState(null, "", location.pathname);
    showStart();
    return;
  }
  const kept = keptSeat();
  // The kept seat is this page's after a reload; while another tab of this browser plays it,
  // the link is opened as a second player would open it.
  if (kept && kept.code === code && !(await heldElsewhere(code))) {
    begin({ kind: "resume", code, token: kept.token, orJoin: true }, kept.computer);
  } else {
    begin({ kind: "join", code }, false);
  }
}

window.addEventListener("hashchange", () => {
  const code = normaliseCode(location.hash.slice(1));
  if (code && (!seat || seat.code !== code)) boot().catch(() => undefined);
});

boot().catch(() => showStart());
