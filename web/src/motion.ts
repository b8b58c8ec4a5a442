// What moves on the table: a draw flight from the deck to a hand slot, a played card that goes
// to the middle, rests and leaves to the right, a card out of the game that slides off the
// nearest edge of the table. Timed as the desktop's frames at 60 a second, so
// each lasts as long as there; they show what the match did and never change it. One runs at a
// time; the others wait in line, oldest first.

import { CardView } from "./protocol";
import { Layout, Point, Rect, flightStart, topSlot, bottomSlot } from "./layout";

const FPS = 60;
const frames = (seconds: number): number => Math.max(1, Math.trunc(seconds * FPS));

export const FLIGHT_FRAMES = frames(0.45);
export const PLAY_FRAMES = [frames(0.36), frames(0.32), frames(0.14)] as const;
export const DISCARD_FRAMES = frames(0.6);
const FLIP_START = 0.52;
const PLAY_SCALE = 1.35;
const CONTROL_OFFSET = 80;

export const clamp = (v: number, a = 0, b = 1): number => Math.max(a, Math.min(b, v));
export const lerp = (a: number, b: number, t: number): number => a + (b - a) * t;
export function easeInOutCubic(t: number): number {
  t = clamp(t);
  return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2;
}
export const easeOutCubic = (t: number): number => 1 - Math.pow(1 - clamp(t), 3);

/** Where a moving card is in one frame and which side shows. */
export interface Pose {
  rect: Rect;
  faceUp: boolean;
  shadow: number;
}

export interface Motion {
  /** The pose after `frame` frames (fractions allowed); null once it has ended. */
  pose(frame: number): Pose | null;
  readonly card: CardView | null;
  /** True for a draw flight: its landing lets the next step of the match in. */
  readonly lands: boolean;
  /** How many frames it lasts. */
  readonly frames: number;
}

export class DrawFlight implements Motion {
  readonly lands = true;
  readonly frames = FLIGHT_FRAMES;
  private readonly from: Point;
  private readonly to: Point;
  private readonly control: Point;

  /** A card (null: a back that stays a back) from the deck to `slot` of the top or bottom row. */
  constructor(
    layout: Layout,
    readonly card: CardView | null,
    slot: number,
    bottomRow: boolean,
  ) {
    this.from = flightStart(layout);
    const target = bottomRow ? bottomSlot(layout, slot) : topSlot(layout, slot);
    this.to = { x: target.x, y: target.y };
    this.control = {
      x: Math.max(this.from.x, this.to.x) + CONTROL_OFFSET,
      y: Math.max(this.from.y, this.to.y) + CONTROL_OFFSET,
    };
  }

  pose(frame: number): Pose | null {
    const progress = Math.min(1, frame / FLIGHT_FRAMES);
    if (frame > FLIGHT_FRAMES) return null;
    const t = easeInOutCubic(progress);
    const u = 1 - t;
    const x = u * u * this.from.x + 2 * u * t * this.control.x + t * t * this.to.x;
    const y = u * u * this.from.y + 2 * u * t * this.control.y + t * t * this.to.y;
    const w = 110;
    const h = 150;
    if (progress < FLIP_START) return { rect: { x: Math.trunc(x), y: Math.trunc(y), w, h }, faceUp: false, shadow: 0 };
    const local = easeInOutCubic(clamp((progress - FLIP_START) / (1 - FLIP_START)));
    const firstHalf = local < 0.5;
    const width = Math.max(1, Math.trunc(w * (firstHalf ? 1 - local * 2 : (local - 0.5) * 2)));
    return {
      rect: { x: Math.trunc(x + w / 2 - width / 2), y: Math.trunc(y), w: width, h },
      faceUp: this.card !== null && !firstHalf,
      shadow: 0,
    };
  }
}

export class PlayMotion implements Motion {
  readonly lands = false;
  readonly frames = PLAY_FRAMES[0] + PLAY_FRAMES[1] + PLAY_FRAMES[2];
  constructor(
    private readonly layout: Layout,
    readonly card: CardView,
    private readonly start: Point,
  ) {}

  pose(frame: number): Pose | null {
    const [inF, showF, outF] = PLAY_FRAMES;
    const c = this.layout.playCentre;
    let x: number;
    let y: number;
    let scale = PLAY_SCALE;
    if (frame <= inF) {
      const p = frame / inF;
      const t = easeOutCubic(p);
      x = lerp(this.start.x, c.x, t);
      y = lerp(this.start.y, c.y, t);
      scale = lerp(1, PLAY_SCALE, easeInOutCubic(p));
    } else if (frame <= inF + showF) {
      x = c.x;
      y = c.y;
    } else if (frame <= inF + showF + outF) {
      const t = easeOutCubic((frame - inF - showF) / outF);
      x = lerp(c.x, this.layout.width + 150, t);
      y = lerp(c.y, c.y - 20, t);
    } else {
      return null;
    }
    const w = Math.max(1, Math.trunc(110 * scale));
    const h = Math.max(1, Math.trunc(150 * scale));
    const cx = x + 55;
    const cy = y + 75;
    return {
      rect: { x: Math.trunc(cx - Math.floor(w / 2)), y: Math.trunc(cy - Math.floor(h / 2)), w, h },
      faceUp: true,
      shadow: 0.6,
    };
  }
}

/** Where a card starting at `start` leaves a table of `layout`'s size: past the nearest edge,
 *  a tie going sideways, then left, then up. */
export function exitTarget(layout: Layout, start: Point): Point {
  const left = start.x;
  const right = layout.width - start.x;
  const top = start.y;
  const bottom = layout.height - start.y;
  if (Math.min(left, right) <= Math.min(top, bottom)) {
    return { x: left <= right ? -200 : layout.width + 200, y: start.y - 100 };
  }
  return { x: start.x - 50, y: top <= bottom ? -200 : layout.height + 200 };
}

/** A card out of the game: face up at table size, it slides from its place off the table. */
export class DiscardMotion implements Motion {
  readonly lands = false;
  readonly frames = DISCARD_FRAMES;
  private readonly to: Point;

  constructor(
    layout: Layout,
    readonly card: CardView,
    private readonly from: Point,
  ) {
    this.to = exitTarget(layout, from);
  }

  pose(frame: number): Pose | null {
    if (frame > DISCARD_FRAMES) return null;
    const t = easeInOutCubic(frame / DISCARD_FRAMES);
    return {
      rect: {
        x: Math.trunc(lerp(this.from.x, this.to.x, t)),
        y: Math.trunc(lerp(this.from.y, this.to.y, t)),
        w: 110,
        h: 150,
      },
      faceUp: true,
      shadow: 0.5,
    };
  }
}

/** The running motion and the line behind it. */
export class MotionQueue {
  private running: Motion | null = null;
  private startedAt = 0;
  private readonly line: Motion[] = [];

  add(motion: Motion, nowMs: number): void {
    if (this.running) {
      this.line.push(motion);
    } else {
      this.running = motion;
      this.startedAt = nowMs;
    }
  }

  get busy(): boolean {
    return this.running !== null;
  }

  /** Where the running card is at `nowMs`; `landed` is called once per draw flight that ended. */
  step(nowMs: number, landed: () => void): { motion: Motion; pose: Pose } | null {
    while (this.running) {
      const frame = ((nowMs - this.startedAt) * FPS) / 1000;
      const pose = this.running.pose(frame);
      if (pose) return { motion: this.running, pose };
      const ended = this.running;
      const endMs = this.startedAt + (ended.frames * 1000) / FPS;
      this.running = this.line.shift() ?? null;
      this.startedAt = Math.min(nowMs, endMs);
      if (ended.lands) landed();
    }
    return null;
  }

  clear(): void {
    this.running = null;
    this.line.length = 0;
  }
}
