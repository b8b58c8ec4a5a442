// Paints the table onto the canvas from the seat's view and the page's own state (the log, the
// connection lines, the moving card, the enlarged card, the keyboard's place), in the desktop's
// layers and colours. Pictures that failed to load are replaced by drawn faces.

import { Layout, Rect, bottomSlot, topSlot } from "./layout";
import { CardView, KIND_NAMES, SeatView } from "./protocol";
import { Pose } from "./motion";
import { wrap } from "./text";
import { ZoomTarget } from "./input";

export const FONT_FAMILY =
  '"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC", "Noto Sans SC", "PingFang SC", ' +
  '"Hiragino Sans GB", "Microsoft YaHei", sans-serif';

/** The pictures of the asset pack, each null until it has loaded (or for good, if it failed). */
export interface Pictures {
  card(kind: string): CanvasImageSource | null;
  enlarged(kind: string): CanvasImageSource | null;
  back(): CanvasImageSource | null;
  background(): CanvasImageSource | null;
  deck(): CanvasImageSource | null;
}

export interface Scene {
  layout: Layout;
  view: SeatView;
  log: readonly string[];
  connectionLines: string[];
  /** Grey end-turn button: something moves, or it is not this seat's move. */
  buttonGrey: boolean;
  waitingLine: string;
  moving: { card: CardView | null; pose: Pose } | null;
  zoom: ZoomTarget | null;
  zoomCard: CardView | null;
  focus: { row: "bottom" | "top"; slot: number } | null;
  descriptions: ReadonlyMap<string, string>;
  pictures: Pictures;
}

const rgb = (r: number, g: number, b: number, a = 1): string =>
  a === 1 ? `rgb(${r},${g},${b})` : `rgba(${r},${g},${b},${a})`;
const BLACK = rgb(0, 0, 0);
const WHITE = rgb(255, 255, 255);
const DEFAULT_FILL = rgb(255, 255, 200);
const DERIVED_FILL = rgb(200, 200, 255);
const HQ_FILL = rgb(255, 200, 200);

export function cardName(card: CardView): string {
  return KIND_NAMES[card.kind];
}

export class TablePainter {
  constructor(private readonly ctx: CanvasRenderingContext2D) {}

  private font(px: number): void {
    this.ctx.font = `${px}px ${FONT_FAMILY}`;
  }

  private text(s: string, px: number, color: string, x: number, y: number): void {
    const c = this.ctx;
    this.font(px);
    c.fillStyle = color;
    c.textAlign = "left";
    c.textBaseline = "top";
    c.fillText(s, x, y);
  }

  private centred(s: string, px: number, color: string, cx: number, cy: number): void {
    const c = this.ctx;
    this.font(px);
    c.fillStyle = color;
    c.textAlign = "center";
    c.textBaseline = "middle";
    c.fillText(s, cx, cy);
  }

  private fill(r: Rect, color: string): void {
    this.ctx.fillStyle = color;
    this.ctx.fillRect(r.x, r.y, r.w, r.h);
  }

  /** An outline of `width` drawn inside the rectangle, as the desktop draws it. */
  private outline(r: Rect, width: number, color: string): void {
    const c = this.ctx;
    c.strokeStyle = color;
    c.lineWidth = width;
    c.strokeRect(r.x + width / 2, r.y + width / 2, r.w - width, r.h - width);
  }

  private picture(img: CanvasImageSource | null, r: Rect): boolean {
    if (!img) return false;
    try {
      this.ctx.drawImage(img, r.x, r.y, r.w, r.h);
      return true;
    } catch {
      return false;
    }
  }

  private back(s: Scene, r: Rect): void {
    if (this.picture(s.pictures.back(), r)) return;
    this.fill(r, rgb(100, 100, 100));
    this.outline(r, 2, BLACK);
  }

  /** A card face: its picture, or a fill with its name (and the description's first line). */
  face(s: Scene, card: CardView, r: Rect, withDescription: boolean): void {
    const hq = card.kind === "headquarters";
    if (this.picture(s.pictures.card(card.kind), r)) {
      this.outline(r, 2, BLACK);
      return;
    }
    this.fill(r, hq ? HQ_FILL : card.derived ? DERIVED_FILL : DEFAULT_FILL);
    this.outline(r, 2, BLACK);
    if (hq || r.w <= 30) return;
    const cx = r.x + r.w / 2;
    const cy = r.y + r.h / 2;
    const small = Math.max(8, Math.round(s.layout.small * Math.min(1, r.w / 110) * (r.w > 200 ? 2 : 1)));
    if (!withDescription) {
      this.centred(cardName(card), small, BLACK, cx, cy);
      return;
    }
    this.centred(cardName(card), small, BLACK, cx, cy - 10 * (small / s.layout.small));
    const d = s.descriptions.get(cardName(card)) ?? "";
    const first = wrap(d, 12)[0];
    if (first) this.centred(first, small, rgb(50, 50, 50), cx, cy + 10 * (small / s.layout.small));
  }

  paint(s: Scene): void {
    const c = this.ctx;
    const L = s.layout;
    const v = s.view;
    const whole = { x: 0, y: 0, w: L.width, h: L.height };
    // The background picture is drawn for the wide table, whose places its frames mark; the tall
    // table has its places elsewhere and takes the plain fill.
    const ground = L.name === "wide" ? s.pictures.background() : null;
    if (!this.picture(ground, whole)) this.fill(whole, rgb(245, 245, 220));
    const decided = v.phase === "decided";
    if (!decided) {
      this.info(s);
      for (let k = v.other_hand_size - 1; k >= 0; k--) this.back(s, topSlot(L, k));
      this.deck(s);
      this.hq(s, 1 - v.seat, L.opponentHq, rgb(180, 0, 0), "(");
      this.hq(s, v.seat, L.ownHq, rgb(0, 0, 180), "(我: ");
      this.hand(s);
      this.fill(L.endButton, s.buttonGrey ? rgb(100, 100, 100) : rgb(34, 139, 34));
      this.centred("结束回合", L.font, WHITE, L.endButton.x + L.endButton.w / 2, L.endButton.y + L.endButton.h / 2);
      if (s.waitingLine) {
        this.centred(
          s.waitingLine,
          L.small,
          BLACK,
          L.endButton.x + L.endButton.w / 2,
          L.endButton.y + L.endButton.h + 18,
        );
      }
      if (v.phase === "mulligan") this.mulligan(s);
      s.connectionLines.forEach((line, i) =>
        this.centred(line, L.connectionFont, BLACK, L.connection.x, L.connection.y + 35 * i),
      );
      if (s.focus && !s.zoom) this.focusRing(s);
    }
    this.log(s);
    if (decided) this.victory(s);
    if (s.moving) this.movingCard(s);
    if (s.zoom) this.zoomOverlay(s);
    c.globalAlpha = 1;
  }

  private info(s: Scene): void {
    const L = s.layout;
    const v = s.view;
    const lines = [
      `当前玩家: ${v.names[v.current_seat]}`,
      `本回合出牌: ${v.plays_this_turn}/${v.max_plays_per_turn}`,
      `对手手牌: ${v.other_hand_size} 张`,
      `牌堆剩余: ${v.deck_size} 张`,
    ];
    const per = L.infoPerLine;
    for (let i = 0; i * per < lines.length; i++) {
      this.text(
        lines.slice(i * per, i * per + per).join("    "),
        L.font,
        BLACK,
        L.infoAt.x,
        L.infoAt.y + L.infoStep * i,
      );
    }
    const hint = L.name === "wide" ? "右击可以查看卡牌详细信息" : "长按卡牌可以查看详细信息";
    this.text(hint, L.name === "wide" ? L.font : L.small, BLACK, L.hint.x, L.hint.y);
  }

  private deck(s: Scene): void {
    const r = s.layout.deck;
    const size = s.view.deck_size;
    if (size > 0) {
      const copies = Math.min(5, size);
      const img = s.pictures.deck() ?? s.pictures.back();
      for (let i = 0; i < copies; i++) {
        const at = { x: r.x + 2 * i, y: r.y + 2 * i, w: r.w, h: r.h };
        if (!this.picture(img, at)) this.fill(at, rgb(50, 50, 180));
      }
      this.outline(r, 2, BLACK);
    } else {
      this.outline(r, 2, rgb(150, 150, 150));
    }
    this.centred(String(size), s.layout.font, BLACK, r.x + r.w / 2, r.y - 15);
  }

  private hq(s: Scene, seat: number, at: { x: number; y: number }, fallback: string, prefix: string): void {
    const v = s.view;
    if (v.headquarters[seat] !== "revealed") return;
    const r = { x: at.x, y: at.y, w: 110, h: 150 };
    if (!this.picture(s.pictures.card("headquarters"), r)) this.fill(r, fallback);
    this.outline(r, 3, BLACK);
    this.text(`${prefix}${v.names[seat]})`, s.layout.small, WHITE, r.x, r.y + r.h + 6);
  }

  private hand(s: Scene): void {
    const v = s.view;
    const mulligan = v.phase === "mulligan";
    v.hand.forEach((card, i) => {
      const r = bottomSlot(s.layout, i);
      if (mulligan && v.mulligan_selection.includes(i))
        this.fill({ x: r.x - 4, y: r.y - 4, w: r.w + 8, h: r.h + 8 }, rgb(140, 255, 160, 150 / 255));
      this.face(s, card, r, true);
      if (mulligan && card.kind === "headquarters")
        this.centred("不可置换", s.layout.small, rgb(255, 0, 0), r.x + r.w / 2, r.y + 130);
    });
  }

  private mulligan(s: Scene): void {
    const L = s.layout;
    const v = s.view;
    const done = v.mulligan_done[v.current_seat];
    if (!done && v.current_seat === v.seat) {
      this.fill(L.confirmButton, rgb(70, 140, 220));
      this.centred(
        "确认置换",
        L.small,
        WHITE,
        L.confirmButton.x + L.confirmButton.w / 2,
        L.confirmButton.y + L.confirmButton.h / 2,
      );
      for (const i of v.mulligan_selection) {
        if (i < 0 || i >= v.hand.length) continue;
        const r = bottomSlot(L, i);
        this.outline({ x: r.x - 4, y: r.y - 4, w: r.w + 8, h: r.h + 8 }, 4, rgb(140, 255, 160));
      }
    }
    const banner = `手牌置换阶段 - ${v.names[v.current_seat]}${done ? " (已完成)" : " (请选择要置换的牌)"}`;
    this.text(banner, L.bannerFont, BLACK, L.banner.x, L.banner.y);
  }

  private focusRing(s: Scene): void {
    const f = s.focus!;
    const count = f.row === "bottom" ? s.view.hand.length : s.view.other_hand_size;
    if (f.slot >= count) return;
    const r = f.row === "bottom" ? bottomSlot(s.layout, f.slot) : topSlot(s.layout, f.slot);
    this.outline({ x: r.x - 6, y: r.y - 6, w: r.w + 12, h: r.h + 12 }, 3, rgb(255, 215, 0));
  }

  private log(s: Scene): void {
    const L = s.layout;
    const r = L.log;
    this.fill(r, rgb(245, 245, 245));
    this.outline(r, 2, BLACK);
    const lineH = Math.round(L.small * 1.33);
    let y = r.y + r.h - 10;
    const newest = s.log.slice(-12).reverse();
    this.ctx.save();
    this.ctx.beginPath();
    this.ctx.rect(r.x, r.y, r.w, r.h);
    this.ctx.clip();
    outer: for (const message of newest) {
      const lines = wrap(message, L.logWrap);
      for (let k = lines.length - 1; k >= 0; k--) {
        y -= lineH + 2;
        if (y < r.y + 5) break outer;
        this.text(lines[k]!, L.small, BLACK, r.x + 5, y);
      }
    }
    this.ctx.restore();
  }

  private victory(s: Scene): void {
    const L = s.layout;
    const v = s.view;
    this.fill({ x: 0, y: 0, w: L.width, h: L.height }, rgb(0, 0, 0, 200 / 255));
    const title = v.winner !== null ? `恭喜${v.names[v.winner]} 获胜!` : "平局";
    this.centred(title, L.victoryFont, rgb(255, 215, 0), L.width / 2, L.victoryY);
    s.connectionLines.forEach((line, i) => this.centred(line, L.font, WHITE, L.width / 2, L.victoryY + 100 + 35 * i));
  }

  private movingCard(s: Scene): void {
    const { card, pose } = s.moving!;
    const r = pose.rect;
    if (pose.shadow > 0) {
      const w = Math.max(1, Math.trunc(r.w * 0.9));
      const h = Math.max(1, Math.trunc(r.h * 0.22));
      const c = this.ctx;
      c.save();
      c.fillStyle = rgb(0, 0, 0, pose.shadow * 0.5);
      c.beginPath();
      c.ellipse(r.x + r.w / 2, r.y + r.h, w / 2, h / 2, 0, 0, Math.PI * 2);
      c.fill();
      c.restore();
    }
    if (!pose.faceUp || !card) {
      this.back(s, r);
      return;
    }
    this.face(s, card, r, false);
  }

  private zoomOverlay(s: Scene): void {
    const L = s.layout;
    this.fill({ x: 0, y: 0, w: L.width, h: L.height }, rgb(0, 0, 0, 160 / 255));
    const card = s.zoomCard;
    const img = card ? (s.pictures.enlarged(card.kind) ?? s.pictures.card(card.kind)) : s.pictures.back();
    let w = 420;
    let h = 600;
    const maxW = Math.trunc(L.width * 0.6);
    const maxH = Math.trunc(L.height * 0.7);
    const size = img ? imageSize(img) : null;
    if (size && size.w > 0 && size.h > 0) {
      const scale = Math.min(maxW / size.w, maxH / size.h, 1.6);
      w = Math.max(64, Math.trunc(size.w * scale));
      h = Math.max(64, Math.trunc(size.h * scale));
    } else {
      const fit = Math.min(1, (L.width * 0.9) / w, (L.height * 0.8) / h);
      w = Math.trunc(w * fit);
      h = Math.trunc(h * fit);
    }
    const r = { x: Math.floor((L.width - w) / 2), y: Math.floor((L.height - h) / 2), w, h };
    const c = this.ctx;
    c.save();
    c.shadowColor = rgb(0, 0, 0, 0.7);
    c.shadowBlur = 24;
    c.shadowOffsetY = 8;
    this.fill(r, WHITE);
    c.restore();
    if (!(size && this.picture(img, r))) {
      if (card) this.face(s, card, r, true);
      else this.back(s, r);
    }
    this.outline(r, 3, BLACK);
    const hint = L.name === "wide" ? "右键或左键 关闭" : "轻触任意处关闭";
    this.font(L.small);
    c.fillStyle = rgb(220, 220, 220);
    c.textAlign = "center";
    c.textBaseline = "top";
    c.fillText(hint, r.x + r.w / 2, r.y + r.h + 10);
  }
}

function imageSize(img: CanvasImageSource): { w: number; h: number } | null {
  if (typeof HTMLImageElement !== "undefined" && img instanceof HTMLImageElement)
    return { w: img.naturalWidth, h: img.naturalHeight };
  const any = img as { width?: unknown; height?: unknown };
  return typeof any.width === "number" && typeof any.height === "number" ? { w: any.width, h: any.height } : null;
}
