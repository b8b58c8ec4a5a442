// The rules page: a few fixed paragraphs on how a match goes and how the page is played, then one
// entry per card kind from the server's card table (/cards.json), the same table the rules use,
// so the page and the match cannot disagree. Every text goes in as text, never as markup.

export interface KindRow {
  name: string;
  description: string;
  passive: boolean;
  copies: number;
  picture: string;
  rule?: string;
}

/** The card table as served, checked; throws on anything else. */
export function parseCardTable(v: unknown): KindRow[] {
  if (typeof v !== "object" || v === null) throw new Error("not an object");
  const kinds = (v as Record<string, unknown>)["kinds"];
  if (!Array.isArray(kinds)) throw new Error("no kinds");
  return kinds.map((k) => {
    if (typeof k !== "object" || k === null) throw new Error("a kind is not an object");
    const o = k as Record<string, unknown>;
    const { name, description, passive, copies, picture } = o;
    if (
      typeof name !== "string" ||
      typeof description !== "string" ||
      typeof passive !== "boolean" ||
      typeof copies !== "number" ||
      !Number.isInteger(copies) ||
      copies < 0 ||
      typeof picture !== "string"
    ) {
      throw new Error("a kind lacks a field");
    }
    // Pictures come from this server's asset pack only.
    const safePicture = picture.startsWith("/assets/") ? picture : "";
    const row: KindRow = { name, description, passive, copies, picture: safePicture };
    const rule = o["rule"] ?? o["rules"];
    if (typeof rule === "string") row.rule = rule;
    return row;
  });
}

const SECTIONS: ReadonlyArray<[string, string]> = [
  [
    "目标",
    "摧毁对手的总部。每人手里都有一张总部；它被对手的牌随机抽中时会翻开成为明牌，明牌总部再被【弃牌】打中就被摧毁，它的主人落败。牌堆用完不算结束，也没有回合上限。",
  ],
  [
    "开局与置换",
    "玩家1 先拿 4 张牌，玩家2 拿 5 张，都含总部。两人轮流置换：点选不想要的牌，再按“确认置换”，选中的牌放回牌堆洗匀，再补回同样多的新牌。总部不能置换。",
  ],
  [
    "一回合",
    "回合开始时抽 1 张牌（手牌最多 5 张；玩家1 的第一回合不抽）。每回合最多打出 2 张牌，点击手牌即可打出。打完按“结束回合”。打向对方的牌总是作用在等待的一方。",
  ],
  [
    "操作",
    "鼠标：左键出牌或选牌，右键放大查看卡牌。触屏：轻触出牌或选牌，长按放大查看。按键：1 到 5 选牌或出牌，Enter 确认置换或结束回合，方向键移动选框，Z 或空格放大，Esc 关闭，F1 打开规则，M 开关音乐，+ 和 - 调音量。",
  ],
  ["和朋友对战", "创建对局后把链接发给朋友，朋友打开链接就坐进空着的座位。断线或刷新页面后会自动回到自己的座位。"],
];

function el<K extends keyof HTMLElementTagNameMap>(tag: K, text?: string, cls?: string): HTMLElementTagNameMap[K] {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (cls) e.className = cls;
  return e;
}

/** Fills `body` with the rules; the card entries once the table has come. */
export async function showRules(body: HTMLElement): Promise<void> {
  if (body.dataset["filled"] === "1") return;
  body.replaceChildren();
  for (const [title, text] of SECTIONS) body.append(el("h3", title), el("p", text));
  body.append(el("h3", "卡牌"));
  const list = el("div", undefined, "kinds");
  body.append(list);
  let rows: KindRow[];
  try {
    const answer = await fetch("/cards.json", { cache: "no-cache" });
    if (!answer.ok) throw new Error(`HTTP ${answer.status}`);
    rows = parseCardTable(await answer.json());
  } catch {
    list.append(el("p", "无法从服务器读取卡牌表，请稍后再试。", "message"));
    return;
  }
  for (const row of rows) {
    const entry = el("article", undefined, "kind");
    const face = el("div", row.name, "face");
    if (row.picture) {
      const img = el("img");
      img.alt = row.name;
      img.src = row.picture;
      img.onerror = () => img.replaceWith(face);
      entry.append(img);
    } else {
      entry.append(face);
    }
    const words = el("div");
    words.append(el("h4", row.name), el("p", row.description));
    if (row.rule) words.append(el("p", row.rule));
    if (row.passive) words.append(el("p", "不能主动打出。"));
    words.append(el("p", row.copies > 0 ? `牌堆中共 ${row.copies} 张。` : "牌堆中没有这张牌。", "count"));
    entry.append(words);
    list.append(entry);
  }
  body.dataset["filled"] = "1";
}
