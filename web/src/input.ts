// How a click, a touch or a key on the table becomes an action: a move for the server, the
// enlarged card opened or closed, the keyboard's place on the table. Pure: it reads the view and
// the layout and says what to do; the caller does it.

import { Layout, Point, bottomSlot, contains, topSlot } from "./layout";
import { SeatView } from "./protocol";

export type ZoomTarget = { row: "bottom"; slot: number } | { row: "top"; slot: number };

export type Action =
  | { kind: "move"; move: string }
  | { kind: "zoom"; target: ZoomTarget }
  | { kind: "closeZoom" }
  | { kind: "again" }
  | { kind: "rules" }
  | { kind: "focus" }
  | { kind: "none" };

/** What may act at this moment, besides the view. */
export interface Guard {
  zoomOpen: boolean;
  animating: boolean;
  /** The server's turn, or no connection, or an answer still awaited. */
  otherToMove: boolean;
}

const NONE: Action = { kind: "none" };

/** The card under a point, in either row; only slots that hold a card count. */
export function cardAt(layout: Layout, view: SeatView, p: Point): ZoomTarget | null {
  for (let i = 0; i < view.hand.length; i++) if (contains(bottomSlot(layout, i), p)) return { row: "bottom", slot: i };
  for (let k = view.other_hand_size - 1; k >= 0; k--)
    if (contains(topSlot(layout, k), p)) return { row: "top", slot: k };
  return null;
}

/** A primary click (a tap) at p; `secondary` for a right click or a long press. */
export function pointerAction(layout: Layout, view: SeatView, p: Point, secondary: boolean, g: Guard): Action {
  if (secondary) {
    const target = cardAt(layout, view, p);
    if (target) return { kind: "zoom", target };
    return g.zoomOpen ? { kind: "closeZoom" } : NONE;
  }
  if (g.zoomOpen) return { kind: "closeZoom" };
  if (g.animating || g.otherToMove || view.phase === "decided") return NONE;
  if (view.phase === "mulligan") {
    if (view.mulligan_done[view.seat]) return NONE;
    if (contains(layout.confirmButton, p)) return { kind: "move", move: "confirm" };
    for (let i = 0; i < view.hand.length; i++) {
      if (contains(bottomSlot(layout, i), p) && view.hand[i]!.kind !== "headquarters") {
        return { kind: "move", move: `toggle ${i}` };
      }
    }
    return NONE;
  }
  if (contains(layout.endButton, p)) return { kind: "move", move: "end" };
  if (view.plays_this_turn >= view.max_plays_per_turn) return NONE;
  for (let i = 0; i < view.hand.length; i++) {
    if (contains(bottomSlot(layout, i), p)) return { kind: "move", move: `play ${i}` };
  }
  return NONE;
}

/** The keyboard's place: a row and a slot, shown once a key has been used. */
export class Focus {
  row: "bottom" | "top" = "bottom";
  slot = 0;
  shown = false;

  fit(bottom: number, top: number): void {
    if (this.row === "top" && top <= 0) this.row = "bottom";
    const count = this.row === "bottom" ? bottom : top;
    this.slot = Math.max(0, Math.min(this.slot, Math.max(0, count - 1)));
  }

  /** Arrow keys; the first press only shows where the focus is. */
  arrow(key: string, bottom: number, top: number): boolean {
    if (!["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"].includes(key)) return false;
    this.fit(bottom, top);
    if (!this.shown) {
      this.shown = true;
      return true;
    }
    const count = this.row === "bottom" ? bottom : top;
    if (key === "ArrowLeft" && count > 0) this.slot = (this.slot + count - 1) % count;
    if (key === "ArrowRight" && count > 0) this.slot = (this.slot + 1) % count;
    if (key === "ArrowUp" && top > 0) this.row = "top";
    if (key === "ArrowDown") this.row = "bottom";
    this.fit(bottom, top);
    return true;
  }

  select(slot: number): void {
    this.row = "bottom";
    this.slot = Math.max(0, slot);
    this.shown = true;
  }
}

/** A key on the table, as the desktop's menu mode: 1-5 play or mark, Enter ends or confirms,
 *  arrows move the focus, Z (or space) enlarges the focused card, Esc closes, F1 the rules. */
export function keyAction(key: string, view: SeatView, focus: Focus, g: Guard): Action {
  const own = view.hand.length;
  const other = view.other_hand_size;
  if (key === "F1") return { kind: "rules" };
  if (focus.arrow(key, own, other)) return { kind: "focus" };
  if (key === "Escape") return g.zoomOpen ? { kind: "closeZoom" } : NONE;
  if (key === "z" || key === "Z" || key === " ") {
    if (g.zoomOpen) return { kind: "closeZoom" };
    focus.fit(own, other);
    if (!focus.shown) focus.select(0);
    const count = focus.row === "bottom" ? own : other;
    if (focus.slot >= count) return { kind: "focus" };
    return { kind: "zoom", target: { row: focus.row, slot: focus.slot } };
  }
  const enter = key === "Enter";
  const slot = /^[1-5]$/.test(key) ? Number(key) - 1 : -1;
  if (slot < 0 && !enter) return NONE;
  if (slot >= 0) focus.select(slot);
  if (view.phase === "decided") return enter ? { kind: "again" } : { kind: "focus" };
  if (g.zoomOpen || g.animating || g.otherToMove) return slot >= 0 ? { kind: "focus" } : NONE;
  if (view.phase === "mulligan") {
    if (view.mulligan_done[view.seat]) return NONE;
    if (enter) return { kind: "move", move: "confirm" };
    if (slot < own && view.hand[slot]!.kind !== "headquarters") return { kind: "move", move: `toggle ${slot}` };
    return { kind: "focus" };
  }
  if (enter) return { kind: "move", move: "end" };
  if (slot < own && view.plays_this_turn < view.max_plays_per_turn) return { kind: "move", move: `play ${slot}` };
  return { kind: "focus" };
}
