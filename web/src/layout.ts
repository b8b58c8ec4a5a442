// Where everything lies on the table, in table units, for the two shapes of window the page
// knows: the wide table (the desktop's 1200 x 800, scaled to the window) and a tall one for a
// phone held upright. The drawing, the flights and the hit tests all read the same rectangles,
// so a card is drawn, touched and flown to exactly the same place.

export interface Point {
  x: number;
  y: number;
}
export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Layout {
  readonly name: "wide" | "tall";
  readonly width: number;
  readonly height: number;
  readonly cardW: number;
  readonly cardH: number;
  readonly topY: number;
  readonly handY: number;
  readonly deck: Rect;
  readonly endButton: Rect;
  readonly confirmButton: Rect;
  readonly log: Rect;
  readonly logWrap: number;
  readonly ownHq: Point;
  readonly opponentHq: Point;
  /** Info lines: each entry is one drawn line holding one or more of the desktop's lines. */
  readonly infoAt: Point;
  readonly infoStep: number;
  readonly infoPerLine: number;
  readonly banner: Point;
  readonly connection: Point;
  readonly hint: Point;
  readonly playCentre: Point;
  readonly victoryY: number;
  readonly font: number;
  readonly small: number;
  readonly bannerFont: number;
  readonly connectionFont: number;
  readonly victoryFont: number;
}

const CARD_W = 110;
const CARD_H = 150;
const SPACING = 10;
export const HAND_SLOTS = 5;

function slotX(layout: Layout, index: number): number {
  const total = HAND_SLOTS * CARD_W + (HAND_SLOTS - 1) * SPACING;
  return Math.floor((layout.width - total) / 2) + index * (CARD_W + SPACING);
}

export function bottomSlot(layout: Layout, index: number): Rect {
  return { x: slotX(layout, index), y: layout.handY, w: CARD_W, h: CARD_H };
}

export function topSlot(layout: Layout, index: number): Rect {
  return { x: slotX(layout, index), y: layout.topY, w: CARD_W, h: CARD_H };
}

/** Left and top edges belong to a rectangle, right and bottom edges do not. */
export function contains(r: Rect, p: Point): boolean {
  return r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h;
}

/** The desktop's table, value for value. */
export const WIDE: Layout = {
  name: "wide",
  width: 1200,
  height: 800,
  cardW: CARD_W,
  cardH: CARD_H,
  topY: 20,
  handY: 620,
  deck: { x: 1050, y: 300, w: CARD_W, h: CARD_H },
  endButton: { x: 1050, y: 20, w: 130, h: 40 },
  confirmButton: { x: 1050, y: 740, w: 130, h: 40 },
  log: { x: 10, y: 250, w: 450, h: 250 },
  logWrap: 45,
  ownHq: { x: 20, y: 500 },
  opponentHq: { x: 920, y: 100 },
  infoAt: { x: 20, y: 20 },
  infoStep: 35,
  infoPerLine: 1,
  banner: { x: 20, y: 500 },
  connection: { x: Math.floor((10 + 450 + 1050) / 2), y: 20 + CARD_H + 30 },
  hint: { x: 20, y: 20 + 35 * 5 },
  playCentre: { x: Math.floor(1200 * 0.62) - 55, y: 800 / 2 - 75 },
  victoryY: 350,
  font: 28,
  small: 18,
  bannerFont: 28,
  connectionFont: 28,
  victoryFont: 84,
};

/** A table for a window taller than wide: the rows stay five cards wide, the rest is stacked. */
export const TALL: Layout = {
  name: "tall",
  width: 620,
  height: 1240,
  cardW: CARD_W,
  cardH: CARD_H,
  topY: 90,
  handY: 1030,
  deck: { x: 495, y: 290, w: CARD_W, h: CARD_H },
  endButton: { x: 475, y: 850, w: 130, h: 50 },
  confirmButton: { x: 475, y: 930, w: 130, h: 50 },
  log: { x: 15, y: 460, w: 590, h: 350 },
  logWrap: 28,
  ownHq: { x: 15, y: 830 },
  opponentHq: { x: 15, y: 262 },
  infoAt: { x: 15, y: 12 },
  infoStep: 36,
  infoPerLine: 2,
  banner: { x: 15, y: 830 },
  connection: { x: 310, y: 290 },
  hint: { x: 15, y: 1195 },
  playCentre: { x: 310 - 55, y: 560 },
  victoryY: 500,
  font: 28,
  small: 20,
  bannerFont: 22,
  connectionFont: 24,
  victoryFont: 64,
};

/** The table for a window of w x h CSS pixels: the tall one once the window is clearly upright. */
export function chooseLayout(w: number, h: number): Layout {
  return h > w * 1.15 ? TALL : WIDE;
}

/** The scale that fits the table into w x h, keeping its shape. */
export function fitScale(layout: Layout, w: number, h: number): number {
  return Math.max(0.05, Math.min(w / layout.width, h / layout.height));
}

/** The deck's corner where every draw flight starts. */
export function flightStart(layout: Layout): Point {
  return { x: layout.deck.x + 5, y: layout.deck.y + 5 };
}
