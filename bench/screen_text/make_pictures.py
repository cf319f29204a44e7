#!/usr/bin/env python3
"""Makes the "photos and scans" set: pictures as users import them, not screen crops.

A few pages (all texts are our own) are rendered by headless Chromium as make_set.py renders
its crops, then made into what reaches the program from a phone, a scanner or a messenger:
turned by a quarter or a half, stored turned with an EXIF Orientation tag that puts them
upright, tilted, photographed (perspective, uneven light, noise, camera JPEG at 4000 x 3000),
scanned in two columns, re-saved at low JPEG quality, shrunk to half, and as text on
transparent pixels. The reference is the page's text; the scorer removes white space.

usage: make_pictures.py OUT_DIR [--chromium PATH]
Writes OUT_DIR/crops/*, OUT_DIR/pages/* and OUT_DIR/manifest.json as make_set.py does.
"""

import argparse
import json
import os
import random
import shutil
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_set as ms  # noqa: E402

ZH_PAGE = ["城市图书馆自下月起延长开放时间，工作日开放至晚上九点，",
           "周末与节假日照常开放。读者可凭身份证在自助机上办理借阅证，",
           "每证最多可借图书十册，借期三十天，可在线续借一次。",
           "新馆三楼设有安静自习区和小组讨论室，讨论室需提前一天预约。",
           "馆内提供免费无线网络，打印与复印按页收费。"]
EN_PAGE = ["Dear residents, the water supply on Maple Street will be",
           "interrupted on Tuesday, March 14, from 9:00 am to 3:30 pm",
           "while the old pipes under the road are replaced. Please keep",
           "some water in advance. Parking on the east side of the street",
           "will not be allowed during the work. We apologise for the",
           "inconvenience and thank you for your patience."]
COLUMNS = [["The survey asked four hundred", "families how they travel to", "work and school. Most of them",
            "take the bus at least twice a", "week, and one in five cycles", "when the weather is good."],
           ["Traffic in the old town has", "fallen by a third since the", "new tram line opened, and the",
            "council plans two more stops", "near the hospital and the", "university next spring."]]
CHAT = [("c", "", "昨天 21:40", []),
        ("l", "王磊", "", ["明天早上八点在东门集合"]),
        ("r", "", "", ["好的，需要带午饭吗？"]),
        ("l", "王磊", "", ["不用，中午在山上的餐厅吃", "记得穿运动鞋"]),
        ("r", "", "", ["收到，明天见"])]
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
NOTO_SC = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
FORM = ["收货人：王小明", "订单号：58213", "送货时间：周五上午",
        "Payment: card ending 4417"]
SCREEN = ["文件名称：季度销售报告.xlsx", "修改日期：2026/11/03 14:25",
          "Size: 2.4 MB (2,516,582 bytes)", "Shared with: Marketing, Finance"]


def pages():
    """name -> (ground, element) of the pages the pictures are made from."""
    return {
        "zh": ("#ffffff", ms.text_block(ZH_PAGE, "Noto Sans CJK SC", 20)),
        "en": ("#ffffff", ms.text_block(EN_PAGE, "Liberation Serif", 21, generic="serif")),
        "columns": ("#ffffff", ms.page_columns(COLUMNS, "Getting to Work", "Liberation Serif",
                                               17, 300)),
        "chat": ("#ededed", ms.conversation(CHAT, "Noto Sans CJK SC", 15, width=420)),
        "screen": ("#ffffff", ms.text_block(SCREEN, "Noto Sans CJK SC", 15)),
        "form": ("#ffffff", ms.text_block(FORM, "Noto Sans CJK SC", 18, line_height=2.2)),
    }


def render(chromium, out):
    rendered = {}
    for name, (ground, element) in pages().items():
        doc, tops, height = ms.page_html(ground, [element])
        html_path = os.path.join(out, "pages", f"{name}.html")
        png_path = os.path.join(out, "pages", f"{name}.png")
        with open(html_path, "w", encoding="utf-8") as f:
            f.write(doc)
        # Headless Chromium leaves the bottom of a short window blank: room below the page.
        ms.screenshot(chromium, html_path, png_path, height + 200)
        x, y, w, h, _ = ms.crop_bands(ms.read_png(png_path), tops, name)[0]
        # A page has a margin around its text, as paper and a forwarded screenshot have.
        page = Image.open(png_path).convert("RGB").crop((x, y, x + w, y + h))
        framed = Image.new("RGB", (w + 60, h + 60), page.getpixel((0, 0)))
        framed.paste(page, (30, 30))
        rendered[name] = (framed, element[1])
    return rendered


def tilted(page, degrees):
    return page.rotate(degrees, resample=Image.BICUBIC, expand=True, fillcolor=(255, 255, 255))


def noisy(picture, amount, seed):
    """Sensor noise of about `amount` grey levels, the same on every run: a tile of seeded
    noise laid over the whole picture."""
    rng = random.Random(seed)
    tile = Image.new("L", (509, 503))
    tile.putdata([max(0, min(255, int(rng.gauss(128, amount)))) for _ in range(509 * 503)])
    noise = Image.new("L", picture.size)
    for y in range(0, picture.height, tile.height):
        for x in range(0, picture.width, tile.width):
            noise.paste(tile, (x, y))
    return ImageChops.add(picture, Image.merge("RGB", [noise] * 3), 1.0, -128)


def multiply(picture, light):
    return ImageChops.multiply(picture, Image.merge("RGB", [light] * 3))


def photographed(page, seed, share=0.78, lean=1.0):
    """The page on a table, taken with a phone at 4000 x 3000: perspective, light, noise. The
    page spans `share` of the frame; `lean` scales how far the camera leans."""
    W, H = 4000, 3000
    scale = min(W * share / page.width, H * share / page.height)
    big = page.resize((int(page.width * scale), int(page.height * scale)), Image.BICUBIC)
    table = Image.new("RGB", (W, H), (96, 84, 72))
    ox, oy = (W - big.width) // 2, (H - big.height) // 2
    table.paste(big, (ox, oy))
    # The camera a little to the left and below: the page's far edge shorter than its near one.
    w, h = big.width, big.height
    src = [(ox, oy), (ox + w, oy), (ox + w, oy + h), (ox, oy + h)]
    dst = [(ox + 0.06 * lean * w, oy + 0.03 * lean * h), (ox + (1 - 0.03 * lean) * w, oy),
           (ox + w, oy + h), (ox - 0.02 * lean * w, oy + (1 - 0.04 * lean) * h)]
    photo = table.transform((W, H), Image.PERSPECTIVE, perspective_coeffs(dst, src),
                            Image.BICUBIC, fillcolor=(96, 84, 72))
    photo = multiply(photo, light_gradient((W, H), 0.62))
    photo = photo.filter(ImageFilter.GaussianBlur(1.6 * share / 0.78))
    return noisy(photo, 10, seed)


def light_gradient(size, darkest):
    w, h = size
    g = Image.linear_gradient("L").resize((w, h))  # dark at the top
    g = g.transpose(Image.FLIP_TOP_BOTTOM)
    return g.point(lambda v: int(255 * darkest + (255 - 255 * darkest) * v / 255))


def perspective_coeffs(src, dst):
    """PIL's eight coefficients mapping dst points onto src (for Image.transform)."""
    rows = []
    for (x, y), (u, v) in zip(src, dst):
        rows.append([u, v, 1, 0, 0, 0, -x * u, -x * v, x])
        rows.append([0, 0, 0, u, v, 1, -y * u, -y * v, y])
    # Gauss-Jordan elimination with partial pivoting on the 8 x 9 system.
    for col in range(8):
        pivot = max(range(col, 8), key=lambda r: abs(rows[r][col]))
        rows[col], rows[pivot] = rows[pivot], rows[col]
        for r in range(8):
            if r != col:
                f = rows[r][col] / rows[col][col]
                rows[r] = [a - f * b for a, b in zip(rows[r], rows[col])]
    return [rows[i][8] / rows[i][i] for i in range(8)]


def scanned(page, seed):
    """A flatbed scan: a touch of tilt, grey paper, scanner noise, saved as JPEG."""
    scan = page.rotate(0.8, resample=Image.BICUBIC, expand=True, fillcolor=(236, 234, 228))
    scan = multiply(scan, Image.new("L", scan.size, 236))
    return noisy(scan, 8, seed)


def with_labels(page, labels):
    """`page` with labels drawn turned on it: (text, degrees, where, font), red as a stamp."""
    out = page.copy()
    for text, degrees, (x, y), font in labels:
        face = ImageFont.truetype(font, 18)
        left, top, right, bottom = face.getbbox(text)
        label = Image.new("RGBA", (right + 10, bottom + 10), (255, 255, 255, 0))
        ImageDraw.Draw(label).text((5, 5), text, fill=(180, 20, 20, 255), font=face)
        label = label.rotate(degrees, expand=True, resample=Image.BICUBIC)
        out.paste(label, (x, y), label)
    return out


def transparent(page, light_ink):
    """The text alone on transparent pixels, its ink white or dark."""
    grey = page.convert("L")
    alpha = grey.point(lambda v: 255 - v)  # the ink is what is not white
    ink = Image.new("RGBA", page.size, (255, 255, 255, 0) if light_ink else (20, 20, 20, 0))
    ink.putalpha(alpha)
    return ink


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(os.path.join(out, "crops"), exist_ok=True)
    os.makedirs(os.path.join(out, "pages"), exist_ok=True)
    src = render(args.chromium, out)

    manifest = []

    def add(category, name, picture, text, fmt="PNG", **save):
        file = f"crops/{category}_{name}.{'jpg' if fmt == 'JPEG' else 'png'}"
        picture.save(os.path.join(out, file), fmt, **save)
        manifest.append({"file": file, "category": category, "text": text, "layout": None})

    for page in ("zh", "en"):
        picture, text = src[page]
        for turn in (90, 180, 270):
            add("turned", f"{page}_{turn}", picture.rotate(turn, expand=True), text)
        # Stored as the camera's sensor saw it; the tag says how to show it upright.
        for tag, stored in ((3, 180), (6, 90), (8, 270)):
            exif = Image.Exif()
            exif[0x0112] = tag
            add("exif_tagged", f"{page}_{tag}", picture.rotate(stored, expand=True), text,
                "JPEG", quality=92, exif=exif.tobytes())
        for degrees in (2, -3, 5, -7, 10):
            add("tilted", f"{page}_{degrees}", tilted(picture, degrees), text)
        for degrees in (15, -15):
            add("tilted_15", f"{page}_{degrees}", tilted(picture, degrees), text)
        add("photos", page, photographed(picture, seed=len(page)), text, "JPEG", quality=88)
        add("photos", f"{page}_far", photographed(picture, len(page) + 1, share=0.42, lean=2.0),
            text, "JPEG", quality=85)
        for light in (True, False):
            add("transparent", f"{page}_{'light' if light else 'dark'}",
                transparent(picture, light), text)
    # A form with a stamp at a slant and a note on its side: the form's lines, then the two
    # from the top.
    picture, text = src["form"]
    w, h = picture.size
    for name, side in (("clockwise", -90), ("other_way", 90)):
        marked = Image.new("RGB", (w + 60, h + 40), (255, 255, 255))
        marked.paste(picture, (0, 0))
        marked = with_labels(marked, [
            ("Printed 2026-11-03", side, (w + 10, 10), DEJAVU),
            ("经理已审核通过", 18, (w // 2, h - 60), NOTO_SC)])
        add("mixed_forms", name, marked, text + "\nPrinted 2026-11-03\n经理已审核通过")
    picture, text = src["columns"]
    add("two_column_scans", "scan", scanned(picture, 7), text, "JPEG", quality=85)
    add("two_column_scans", "clean", picture, text)
    for name in ("chat", "screen"):
        picture, text = src[name]
        for quality in (30, 50):
            add("jpeg", f"{name}_{quality}", picture, text, "JPEG", quality=quality)
        half = picture.resize((picture.width // 2, picture.height // 2), Image.LANCZOS)
        add("half_size", name, half, text)

    with open(os.path.join(out, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)
    open(os.path.join(out, "notes.txt"), "w").close()
    print(f"{len(manifest)} pictures", file=sys.stderr)


if __name__ == "__main__":
    main()
