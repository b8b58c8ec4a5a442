#!/usr/bin/env python3
"""Draws every picture of the game's asset pack: the card faces at table size and enlarged, the card
back, the deck stack, the table background and the application icon.

Usage: draw_pictures.py ICONS_JSON FONT_FILE OUT_DIR

ICONS_JSON is icons.json of the npm package @iconify-json/game-icons (the emblems); FONT_FILE is a
TrueType collection with Chinese glyphs (WenQuanYi Micro Hei). Everything else is drawn here, and
every random choice comes from a fixed seed, so a run makes the same pictures again.
"""
import io
import json
import math
import random
import subprocess
import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter, ImageFont

SS = 4  # supersampling factor of every drawing: drawn large, then reduced with a good filter


# Each kind: (name, short description, emblem, colour family (dark, mid, light), badge, role, text)
KINDS = [
    ("弃牌", "弃牌", "card-discard", ((118, 24, 32), (196, 64, 62), (251, 229, 225)), None, "主动牌",
     "对手随机弃掉一张手牌；抽中总部，总部成为明牌。对手总部已是明牌时，直接将其摧毁。"),
    ("奇袭", "代价弃牌", "knife-thrust", ((128, 60, 12), (222, 124, 42), (252, 236, 216)), None, "主动牌",
     "先随机弃掉自己一张手牌作为代价，再从对手手牌中随机弃掉两张；抽中总部，总部成为明牌。"),
    ("补给链", "抽2张牌", "cargo-crate", ((26, 88, 42), (72, 160, 84), (229, 245, 226)), "+2", "主动牌",
     "抽两张牌，手牌至多五张。对手手中的阻断会反制它。"),
    ("及时补给", "抽1张牌", "wooden-crate", ((10, 92, 96), (42, 164, 160), (222, 245, 243)), "+1", "主动牌",
     "抽一张牌。被对手弃掉或作为代价弃掉时，补回两张衍生的及时补给。"),
    ("治疗", "将总部回手", "health-increase", ((138, 40, 90), (214, 102, 152), (250, 229, 240)), None, "主动牌",
     "把自己已成为明牌的总部收回手中，重新藏起来。"),
    ("混乱", "偷一张牌", "magic-swirl", ((76, 36, 122), (150, 102, 202), (239, 229, 250)), None, "主动牌",
     "从对手手牌中随机偷来一张；抽中总部，总部成为明牌。"),
    ("游击", "给对手障碍", "hooded-assassin", ((84, 84, 26), (150, 150, 62), (241, 241, 216)), None, "主动牌",
     "向对手手中塞入两张障碍，手牌至多五张。"),
    ("抵抗", "反制弃牌", "bordered-shield", ((26, 60, 132), (82, 132, 212), (226, 236, 251)), None, "被动牌",
     "不能打出。留在手中，自动反制对手的弃牌或奇袭，然后离场。"),
    ("阻断", "反制抽牌", "interdiction", ((40, 50, 82), (112, 126, 164), (231, 234, 243)), None, "被动牌",
     "不能打出。留在手中，自动反制对手的补给链或及时补给，然后离场。"),
    ("障碍", "结束回合", "barrier", ((66, 66, 70), (140, 140, 146), (236, 236, 238)), None, "衍生牌",
     "由对手的游击塞入手中。打出后，本回合不能再出牌。"),
    ("总部", "胜利目标", "locked-fortress", ((116, 84, 12), (208, 160, 44), (252, 244, 216)), None, "胜利目标",
     "每位玩家一张。总部被摧毁的一方落败。不能打出，也不能在开局置换。"),
]

GOLD = (214, 178, 92)
NAVY = (24, 34, 58)


class Emblems:
    """Renders game-icons emblems (512 x 512 SVG paths) in one colour with rsvg-convert."""

    def __init__(self, icons_json):
        self.icons = json.loads(Path(icons_json).read_text())["icons"]

    def get(self, name, size, colour):
        body = self.icons[name]["body"]
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512" width="%d" height="%d" '
               'color="rgb(%d,%d,%d)">%s</svg>') % (size, size, *colour, body)
        png = subprocess.run(["rsvg-convert", "-f", "png"], input=svg.encode(), capture_output=True,
                             check=True).stdout
        return Image.open(io.BytesIO(png)).convert("RGBA")


def font(path, px):
    return ImageFont.truetype(str(path), px)


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def vertical_gradient(size, top, bottom):
    w, h = size
    column = Image.new("RGB", (1, h))
    for y in range(h):
        column.putpixel((0, y), mix(top, bottom, y / max(1, h - 1)))
    return column.resize((w, h))


def centred_text(draw, centre, text, fnt, fill, bold=0):
    box = draw.textbbox((0, 0), text, font=fnt, stroke_width=bold)
    x = centre[0] - (box[0] + box[2]) / 2
    y = centre[1] - (box[1] + box[3]) / 2
    draw.text((x, y), text, font=fnt, fill=fill, stroke_width=bold, stroke_fill=fill)


def wrap_chars(text, fnt, width, draw):
    """Greedy wrap by characters to a pixel width; Chinese text has no blanks to break at."""
    lines, line = [], ""
    for ch in text:
        if draw.textlength(line + ch, font=fnt) > width and line:
            # Keep closing punctuation with the line it closes.
            if ch in "，。；：、）":
                line += ch
                continue
            lines.append(line)
            line = ch
        else:
            line += ch
    if line:
        lines.append(line)
    return lines


def paper_texture(size, base, seed, strength=10):
    """A quiet mottled surface: low-frequency noise blurred into soft blotches over a base colour."""
    rng = random.Random(seed)
    w, h = size
    small = Image.new("L", (max(2, w // 24), max(2, h // 24)))
    small.putdata([rng.randint(0, 255) for _ in range(small.width * small.height)])
    noise = small.resize((w, h), Image.BICUBIC).filter(ImageFilter.GaussianBlur(w / 160 + 1))
    light = Image.new("RGB", size, mix(base, (255, 255, 255), 0.5))
    dark = Image.new("RGB", size, mix(base, (0, 0, 0), strength / 100))
    surface = Image.composite(light, dark, noise)
    return Image.blend(Image.new("RGB", size, base), surface, 0.5)


def medallion(img, centre, radius, fill, ring, ring_width):
    d = ImageDraw.Draw(img)
    cx, cy = centre
    d.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), fill=fill, outline=ring, width=ring_width)


def badge(img, centre, radius, text, fnt, colour):
    d = ImageDraw.Draw(img)
    cx, cy = centre
    d.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), fill=(255, 255, 255), outline=colour,
              width=max(1, radius // 6))
    centred_text(d, (cx, cy), text, fnt, colour, bold=max(0, radius // 16))


def paste_centred(img, overlay, centre):
    img.alpha_composite(overlay, (round(centre[0] - overlay.width / 2), round(centre[1] - overlay.height / 2)))


def card_small(kind, emblems, font_path):
    """The 110 x 150 picture the table draws in the hand, the deck flights and the play animations.
    The name sits in the top banner; the middle is a pale medallion so the black name the table writes
    over a moving card's centre stays legible; the description stands in the bottom band."""
    name, desc, icon, (dark, mid, light), plus, role, _ = kind
    W, H = 110 * SS, 150 * SS
    img = vertical_gradient((W, H), mid, dark).convert("RGBA")
    d = ImageDraw.Draw(img)
    hq = name == "总部"
    # inner frame
    d.rounded_rectangle((3 * SS, 3 * SS, W - 3 * SS, H - 3 * SS), radius=7 * SS, outline=mix(light, mid, 0.3),
                        width=1 * SS)
    # banner with the name
    d.rectangle((0, 0, W, 27 * SS), fill=dark)
    d.line((0, 27 * SS, W, 27 * SS), fill=GOLD, width=1 * SS)
    centred_text(d, (W / 2, 14 * SS), name, font(font_path, 17 * SS), (255, 255, 255), bold=SS // 2)
    cy = 70 if hq else 73
    medallion(img, (W / 2, cy * SS), 33 * SS, mix(light, (255, 255, 255), 0.4), mix(mid, light, 0.2), 2 * SS)
    # the emblem is a lightened tone of the family so black text laid over it still reads
    em = emblems.get(icon, 46 * SS, mix(mid, light, 0.25))
    paste_centred(img, em, (W / 2, cy * SS))
    if plus:
        badge(img, (W - 20 * SS, 44 * SS), 11 * SS, plus, font(font_path, 12 * SS), dark)
    if hq:
        centred_text(d, (W / 2, 111 * SS), desc, font(font_path, 12 * SS), (255, 248, 225))
        # a pale foot: the table writes a red note there during the opening exchange
        d.rectangle((0, 121 * SS, W, H), fill=(250, 244, 226))
        d.line((0, 121 * SS, W, 121 * SS), fill=GOLD, width=1 * SS)
    else:
        d.rectangle((0, 117 * SS, W, H), fill=dark)
        d.line((0, 117 * SS, W, 117 * SS), fill=GOLD, width=1 * SS)
        centred_text(d, (W / 2, 133 * SS), desc, font(font_path, 14 * SS), (255, 246, 222))
    if role == "被动牌":
        tag(img, (6 * SS, 31 * SS), "被动", font(font_path, 10 * SS), dark)
    return img.resize((110, 150), Image.LANCZOS).convert("RGBA")


def tag(img, corner, text, fnt, colour):
    d = ImageDraw.Draw(img)
    box = d.textbbox((0, 0), text, font=fnt)
    w, h = box[2] - box[0], box[3] - box[1]
    x, y = corner
    pad = fnt.size // 4
    d.rounded_rectangle((x, y, x + w + 2 * pad, y + h + 2 * pad), radius=pad, fill=(255, 255, 255))
    d.text((x + pad - box[0], y + pad - box[1]), text, font=fnt, fill=colour)


def card_large(kind, emblems, font_path, deck_count):
    """The 440 x 600 picture the zoom shows: name, kind, a large emblem, the description and a
    sentence on what the card does."""
    name, desc, icon, (dark, mid, light), plus, role, text = kind
    S = 2
    W, H = 440 * S, 600 * S
    img = vertical_gradient((W, H), mid, dark).convert("RGBA")
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((8 * S, 8 * S, W - 8 * S, H - 8 * S), radius=18 * S, outline=GOLD, width=3 * S)
    d.rectangle((0, 0, W, 86 * S), fill=dark)
    d.line((0, 86 * S, W, 86 * S), fill=GOLD, width=3 * S)
    centred_text(d, (W / 2, 44 * S), name, font(font_path, 54 * S), (255, 255, 255), bold=S)
    # role line under the banner
    centred_text(d, (W / 2, 108 * S), role, font(font_path, 22 * S), (255, 248, 230))
    medallion(img, (W / 2, 232 * S), 108 * S, mix(light, (255, 255, 255), 0.4), GOLD, 4 * S)
    em = emblems.get(icon, 160 * S, dark)
    paste_centred(img, em, (W / 2, 232 * S))
    if plus:
        badge(img, (W / 2 + 92 * S, 150 * S), 34 * S, plus, font(font_path, 36 * S), dark)
    # text panel
    top = 356 * S
    d.rounded_rectangle((22 * S, top, W - 22 * S, H - 24 * S), radius=12 * S, fill=(252, 248, 238),
                        outline=GOLD, width=2 * S)
    centred_text(d, (W / 2, top + 36 * S), desc, font(font_path, 34 * S), dark, bold=S // 2)
    d.line((60 * S, top + 66 * S, W - 60 * S, top + 66 * S), fill=mix(mid, (252, 248, 238), 0.5), width=S)
    body = font(font_path, 21 * S)
    y = top + 80 * S
    for line in wrap_chars(text, body, W - 80 * S, d):
        d.text((40 * S, y), line, font=body, fill=(48, 44, 40))
        y += 30 * S
    foot = "牌库中 %d 张" % deck_count if deck_count else ("由效果产生" if role == "衍生牌" else "双方各一张")
    centred_text(d, (W / 2, H - 44 * S), foot, font(font_path, 17 * S), mix(dark, (252, 248, 238), 0.2))
    return img.resize((440, 600), Image.LANCZOS).convert("RGBA")


def back_pattern(W, H, s, base, line_colour):
    img = Image.new("RGBA", (W, H), base + (255,))
    d = ImageDraw.Draw(img)
    step = 12 * s
    for k in range(-H, W + H, step):
        d.line((k, 0, k + H, H), fill=line_colour, width=max(1, s // 2))
        d.line((k, H, k + H, 0), fill=line_colour, width=max(1, s // 2))
    return img


def card_back(emblems, font_path, stack=False):
    W, H = 110 * SS, 150 * SS
    base = (30, 42, 70) if not stack else (34, 46, 76)
    img = back_pattern(W, H, SS, base, (44, 60, 96))
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, W - 1, H - 1), outline=(16, 22, 38), width=2 * SS)
    d.rounded_rectangle((6 * SS, 6 * SS, W - 6 * SS, H - 6 * SS), radius=8 * SS, outline=GOLD, width=2 * SS)
    d.rounded_rectangle((10 * SS, 10 * SS, W - 10 * SS, H - 10 * SS), radius=6 * SS, outline=(150, 124, 66),
                        width=1 * SS)
    cy = 68 if stack else 75
    medallion(img, (W / 2, cy * SS), 30 * SS, NAVY, GOLD, 2 * SS)
    paste_centred(img, emblems.get("compass", 48 * SS, GOLD), (W / 2, cy * SS))
    if stack:
        # the deck's picture: the same back with a label plate and the edges of the cards under it
        d.rounded_rectangle((26 * SS, 108 * SS, W - 26 * SS, 128 * SS), radius=4 * SS, fill=NAVY, outline=GOLD,
                            width=1 * SS)
        centred_text(d, (W / 2, 118 * SS), "牌库", font(font_path, 13 * SS), GOLD)
        for i in range(3):
            y = H - (3 + 2 * i) * SS
            d.line((12 * SS, y, W - 12 * SS, y), fill=(200, 190, 160), width=SS // 2)
    return img.resize((110, 150), Image.LANCZOS).convert("RGBA")


def table_background(emblems, font_path):
    """The table: a pale campaign map (paper, contour lines, a grid), places marked for the cards,
    and dark plates under the two places where the table writes the headquarters' labels in white."""
    W, H = 1200, 800
    paper = paper_texture((W, H), (236, 226, 200), seed=7, strength=14)
    # contour lines of a smooth height field
    rng = random.Random(11)
    waves = [(rng.uniform(0.5, 2.6), rng.uniform(0.5, 2.6), rng.uniform(0, 6.3), rng.uniform(0.4, 1.0))
             for _ in range(7)]
    gw, gh = 240, 160
    field = Image.new("L", (gw, gh))
    values = []
    for y in range(gh):
        for x in range(gw):
            u, v = x / gw * 2 * math.pi, y / gh * 2 * math.pi
            h = sum(a * math.sin(fx * u + fy * v * 0.8 + p) for fx, fy, p, a in waves)
            values.append(h)
    lo, hi = min(values), max(values)
    field.putdata([int((v - lo) / (hi - lo) * 255) for v in values])
    field = field.resize((W, H), Image.BICUBIC).filter(ImageFilter.GaussianBlur(2))
    lines = field.point(lambda t: 255 if (t % 22) in (0, 1) else 0).filter(ImageFilter.GaussianBlur(1.1))
    ink = Image.new("RGB", (W, H), (150, 128, 92))
    img = Image.composite(ink, paper, lines.point(lambda t: t * 45 // 255)).convert("RGBA")
    # Marks are drawn on a layer of their own and laid over the paper with their alpha.
    marks = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(marks)
    for x in range(0, W, 100):
        d.line((x, 0, x, H), fill=(120, 100, 70, 34), width=1)
    for y in range(0, H, 100):
        d.line((0, y, W, y), fill=(120, 100, 70, 34), width=1)
    img.alpha_composite(marks)
    # compass rose in the open middle of the table, where cards fly and are played
    rose = emblems.get("compass", 300, (150, 120, 80))
    rose.putalpha(rose.getchannel("A").point(lambda a: a * 40 // 255))
    img.alpha_composite(rose, (760 - 150, 395 - 150))
    marks = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(marks)
    # the card places: five slots in each row and the deck
    for row_y in (20, 620):
        for i in range(5):
            x = 305 + 120 * i
            d.rounded_rectangle((x - 3, row_y - 3, x + 113, row_y + 153), radius=8, outline=(120, 96, 60, 110),
                                width=2, fill=(255, 250, 235, 60))
    d.rounded_rectangle((1044, 294, 1172, 462), radius=10, fill=(120, 96, 60, 50), outline=(120, 96, 60, 130),
                        width=2)
    # headquarters places and the plates their white labels are written on
    for (x, y) in ((920, 100), (20, 500)):
        d.rounded_rectangle((x - 3, y - 3, x + 113, y + 153), radius=8, outline=(150, 110, 40, 140), width=2,
                            fill=(255, 250, 235, 40))
        d.rounded_rectangle((x - 6, y + 152, x + 190, y + 184), radius=6, fill=(58, 46, 30, 235),
                            outline=GOLD + (255,), width=1)
    img.alpha_composite(marks)
    # a soft dark edge frames the table
    edge = Image.new("L", (W, H), 0)
    ImageDraw.Draw(edge).rectangle((0, 0, W - 1, H - 1), outline=255, width=26)
    edge = edge.filter(ImageFilter.GaussianBlur(22))
    shade = Image.new("RGBA", (W, H), (60, 40, 20, 255))
    shade.putalpha(edge.point(lambda t: t * 120 // 255))
    img.alpha_composite(shade)
    return img.convert("RGB")


def app_icon_svg(emblems):
    """The application icon: a card back and the "抵抗" face fanned out, in SVG; the bitmap icons
    are rendered from it."""
    back = emblems.icons["compass"]["body"]
    shield = emblems.icons["bordered-shield"]["body"]
    dark, mid, light = KINDS[7][3]
    rgb = "rgb(%d,%d,%d)".__mod__
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="28 28 200 200" width="256" height="256">
  <g transform="rotate(12 105 130)">
    <rect x="50" y="55" width="110" height="150" rx="9" fill="{rgb(NAVY)}" stroke="{rgb(GOLD)}" stroke-width="4"/>
    <g transform="translate(75 100) scale(0.117)" color="{rgb(GOLD)}">{back}</g>
  </g>
  <g transform="rotate(-10 150 125)">
    <rect x="95" y="50" width="110" height="150" rx="9" fill="{rgb(mid)}" stroke="{rgb(GOLD)}" stroke-width="4"/>
    <rect x="95" y="50" width="110" height="30" rx="9" fill="{rgb(dark)}"/>
    <circle cx="150" cy="135" r="40" fill="{rgb(light)}" stroke="{rgb(GOLD)}" stroke-width="3"/>
    <g transform="translate(120 105) scale(0.117)" color="{rgb(dark)}">{shield}</g>
  </g>
</svg>
"""


def save(img, path):
    path.parent.mkdir(parents=True, exist_ok=True)
    # No timestamps or text chunks: the same drawing gives the same bytes.
    img.save(path, optimize=True)


def main():
    icons_json, font_path, out = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    emblems = Emblems(icons_json)
    counts = {"弃牌": 18, "奇袭": 8, "补给链": 12, "及时补给": 8, "治疗": 4, "混乱": 8, "游击": 4, "抵抗": 12,
              "阻断": 6}
    for kind in KINDS:
        save(card_small(kind, emblems, font_path), out / "assets/cards" / (kind[0] + ".png"))
        save(card_large(kind, emblems, font_path, counts.get(kind[0], 0)), out / "assets/cards" / (kind[0] + "1.png"))
    save(card_back(emblems, font_path), out / "assets/ui/card_back.png")
    save(card_back(emblems, font_path, stack=True), out / "assets/ui/deck_stack.png")
    save(table_background(emblems, font_path), out / "assets/ui/background.png")
    svg = out / "data/icons/scalable/kestrava.svg"
    svg.parent.mkdir(parents=True, exist_ok=True)
    svg.write_text(app_icon_svg(emblems))
    for size in (48, 128, 256):
        png = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-f", "png", str(svg)],
                             capture_output=True, check=True).stdout
        save(Image.open(io.BytesIO(png)).convert("RGBA"), out / ("data/icons/%dx%d/kestrava.png" % (size, size)))


if __name__ == "__main__":
    main()
