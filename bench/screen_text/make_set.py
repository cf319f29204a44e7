#!/usr/bin/env python3
"""Renders screen text the way users meet it and cuts it into crops for the OCR benchmark.

Every category is one HTML page written here (all texts are our own), rendered by headless
Chromium. Each text element sits alone in a band of the page at a known place, so its crop
needs no browser API: inside the band, the ink (every pixel that differs from the band's
ground) gives the element's extent, and the crop adds a small margin around it, as a user
dragging a selection would. A band whose ink touches its edge means the element did not
fit; that is an error rather than a silently clipped reference.

usage: make_set.py OUT_DIR [--chromium PATH]
Writes OUT_DIR/crops/*.png, OUT_DIR/pages/*.{html,png} and OUT_DIR/manifest.json
([{file, category, text}], file relative to OUT_DIR).
"""

import argparse
import html
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

PAGE_WIDTH = 900
MARGIN = 8  # around the ink, as a loose hand selection leaves

SANS = ["Noto Sans CJK SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei"]
SONG = ["AR PL UMing CN", "Noto Serif CJK SC"]
KAI = ["AR PL UKai CN"]
LATIN = ["DejaVu Sans", "Liberation Sans", "Liberation Serif"]
MONO = ["DejaVu Sans Mono", "Liberation Mono"]


# ---------------------------------------------------------------------------------------------
# PNG in and out with the standard library only: Chromium writes 8-bit RGB(A), not interlaced.

def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat = 8, []
    width = height = color = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color not in (2, 6) or interlace:
                raise ValueError(f"{path}: unsupported PNG layout")
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    bpp = 3 if color == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, prev))
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(line)
        prev = line
    # Keep RGB only: the page is opaque.
    if bpp == 4:
        rows = [bytearray(b for i, b in enumerate(r) if i % 4 != 3) for r in rows]
    return width, height, rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------------
# Elements: each returns (inner HTML, reference text, estimated height in px).

def esc(s):
    return html.escape(s, quote=True)


def fam(name, generic="sans-serif"):
    # No fallback to another named family: a missing font should show as a missing font.
    return f"'{name}', {generic}"


def text_block(lines, font, px, color="#1a1a1a", weight=400, generic="sans-serif",
               line_height=1.5, extra=""):
    body = "<br>".join(esc(l) for l in lines)
    style = (f"display:inline-block;white-space:pre;font-family:{fam(font, generic)};"
             f"font-size:{px}px;font-weight:{weight};color:{color};"
             f"line-height:{line_height};{extra}")
    return f'<div style="{style}">{body}</div>', "\n".join(lines), int(len(lines) * px * line_height) + 8


def button(label, font, px, fg, bg, border):
    style = (f"display:inline-block;font-family:{fam(font)};font-size:{px}px;color:{fg};"
             f"background:{bg};border:1px solid {border};border-radius:3px;padding:5px 22px;"
             f"line-height:1.3")
    return f'<div style="{style}">{esc(label)}</div>', label, px * 2 + 16


def button_row(labels, font, px, styles):
    parts = []
    for label, (fg, bg, border) in zip(labels, styles):
        parts.append(f'<span style="display:inline-block;margin-right:12px;font-family:{fam(font)};'
                     f'font-size:{px}px;color:{fg};background:{bg};border:1px solid {border};'
                     f'border-radius:3px;padding:5px 22px;line-height:1.3">{esc(label)}</span>')
    return "<div>" + "".join(parts) + "</div>", " ".join(labels), px * 2 + 16


def menu(items, font, px):
    rows = []
    for label, shortcut in items:
        rows.append(f'<div style="display:flex;justify-content:space-between;padding:3px 14px 3px 26px">'
                    f'<span>{esc(label)}</span><span style="color:#555">{esc(shortcut)}</span></div>')
    style = (f"display:inline-block;width:260px;font-family:{fam(font)};font-size:{px}px;"
             f"color:#1a1a1a;background:#f5f5f5;border:1px solid #a0a0a0;padding:4px 0;"
             f"line-height:1.4;box-shadow:2px 2px 4px rgba(0,0,0,0.2)")
    text = "\n".join(f"{l} {s}".strip() for l, s in items)
    return f'<div style="{style}">{"".join(rows)}</div>', text, len(items) * int(px * 1.4 + 6) + 16


def menubar(items, font, px):
    spans = "".join(f'<span style="padding:2px 10px">{esc(i)}</span>' for i in items)
    style = (f"display:inline-block;font-family:{fam(font)};font-size:{px}px;color:#1a1a1a;"
             f"background:#f0f0f0;border-bottom:1px solid #d0d0d0;padding:4px 4px;line-height:1.4")
    return f'<div style="{style}">{spans}</div>', " ".join(items), px * 2 + 8


def dialog(title, message, buttons, font, px):
    btns = "".join(
        f'<span style="display:inline-block;margin-left:10px;padding:4px 20px;border-radius:3px;'
        f'{"background:#1e6fd9;color:#fff;border:1px solid #1a5fb8" if i == 0 else "background:#fdfdfd;color:#1a1a1a;border:1px solid #adadad"}">'
        f'{esc(b)}</span>' for i, b in enumerate(buttons))
    style = (f"display:inline-block;width:420px;font-family:{fam(font)};font-size:{px}px;"
             f"color:#1a1a1a;background:#fff;border:1px solid #888;line-height:1.4")
    inner = (f'<div style="{style}">'
             f'<div style="background:#f0f0f0;padding:6px 10px;border-bottom:1px solid #ddd">{esc(title)}</div>'
             f'<div style="padding:14px 14px 18px">{esc(message)}</div>'
             f'<div style="text-align:right;padding:0 12px 12px">{btns}</div></div>')
    return inner, f"{title}\n{message}\n{' '.join(buttons)}", int(px * 1.4) * 3 + 90


def table(rows, font, px, header_bg="#eef2f7"):
    trs = []
    for r, row in enumerate(rows):
        cells = "".join(
            f'<td style="border:1px solid #c8c8c8;padding:3px 10px;'
            f'{"background:" + header_bg + ";font-weight:bold" if r == 0 else ""}">{esc(c)}</td>'
            for c in row)
        trs.append(f"<tr>{cells}</tr>")
    style = (f"border-collapse:collapse;font-family:{fam(font)};font-size:{px}px;color:#1a1a1a;"
             f"background:#fff;line-height:1.35")
    text = "\n".join(" ".join(row) for row in rows)
    return f'<table style="{style}">{"".join(trs)}</table>', text, len(rows) * int(px * 1.35 + 8) + 10


def chat(name, time, message, font, px, mine):
    bubble = "#95ec69" if mine else "#ffffff"
    style = (f"display:inline-block;font-family:{fam(font)};font-size:{px}px;line-height:1.45")
    inner = (f'<div style="{style}"><div style="color:#8a8a8a;font-size:{px - 2}px;margin-bottom:4px">'
             f'{esc(name)} {esc(time)}</div>'
             f'<div style="display:inline-block;background:{bubble};color:#111;padding:7px 11px;'
             f'border-radius:5px;white-space:pre">{"<br>".join(esc(l) for l in message)}</div></div>')
    text = f"{name} {time}\n" + "\n".join(message)
    return inner, text, int((px - 2) * 1.45) + len(message) * int(px * 1.45) + 30


def input_hint(hint, font, px, color="#a8a8a8"):
    style = (f"display:inline-block;width:320px;font-family:{fam(font)};font-size:{px}px;"
             f"color:{color};background:#fff;border:1px solid #c4c4c4;border-radius:3px;"
             f"padding:6px 8px;line-height:1.3")
    return f'<div style="{style}">{esc(hint)}</div>', hint, px * 2 + 16


def status_bar(fields, font, px, bg="#007acc"):
    spans = "".join(f'<span style="margin-right:28px">{esc(f)}</span>' for f in fields)
    style = (f"display:inline-block;width:820px;font-family:{fam(font)};font-size:{px}px;"
             f"color:#fff;background:{bg};padding:3px 10px;line-height:1.4;white-space:pre")
    return f'<div style="{style}">{spans}</div>', " ".join(fields), int(px * 1.4) + 12


def tabs(labels, selected, font, px):
    spans = []
    for i, label in enumerate(labels):
        look = ("background:#1e6fd9;color:#fff" if i == selected
                else "background:#e4e4e4;color:#333")
        spans.append(f'<span style="display:inline-block;padding:6px 16px;margin-right:2px;'
                     f'{look}">{esc(label)}</span>')
    style = f"display:inline-block;font-family:{fam(font)};font-size:{px}px;line-height:1.3"
    return f'<div style="{style}">{"".join(spans)}</div>', " ".join(labels), px * 2 + 16


# Layouts whose white space is part of the reference: the element's reference is exact (tabs
# between table cells, leading spaces, line breaks), and `LAYOUT` names how it is judged.

def code_block(lines, px, fg="#1f1f1f", bg="#ffffff", font="DejaVu Sans Mono"):
    body = "\n".join(esc(l) for l in lines)
    style = (f"display:inline-block;margin:0;font-family:{fam(font, 'monospace')};font-size:{px}px;"
             f"color:{fg};background:{bg};padding:10px 14px;line-height:1.45;white-space:pre")
    return (f'<pre style="{style}">{body}</pre>', "\n".join(lines),
            int(len(lines) * px * 1.45) + 28)


def grid(rows, font, px, ruled=True, align_right=()):
    trs = []
    for r, row in enumerate(rows):
        cells = []
        for c, cell in enumerate(row):
            look = "border:1px solid #c8c8c8;" if ruled else ""
            if r == 0:
                look += "font-weight:bold;background:#eef2f7;" if ruled else "font-weight:bold;"
            if c in align_right and r > 0:
                look += "text-align:right;"
            cells.append(f'<td style="{look}padding:3px 14px">{esc(cell)}</td>')
        trs.append(f"<tr>{''.join(cells)}</tr>")
    style = (f"border-collapse:collapse;font-family:{fam(font)};font-size:{px}px;color:#1a1a1a;"
             f"background:#fff;line-height:1.35")
    text = "\n".join("\t".join(row) for row in rows)
    return (f'<table style="{style}">{"".join(trs)}</table>', text,
            len(rows) * int(px * 1.35 + 8) + 10)


def side_by_side(blocks, gap):
    """Blocks (each lines, font, px, width, title or None) next to each other, `gap` apart;
    read one after the other."""
    parts, texts, height = [], [], 0
    for lines, font, px, width, title in blocks:
        head = ""
        if title:
            head = (f'<div style="background:#e8e8e8;border-bottom:1px solid #bbb;padding:4px 8px;'
                    f'font-size:{px}px">{esc(title)}</div>')
        body = "<br>".join(esc(l) for l in lines)
        frame = "border:1px solid #9a9a9a;background:#fff;" if title else ""
        parts.append(f'<div style="display:inline-block;vertical-align:top;width:{width}px;'
                     f'margin-right:{gap}px;{frame}font-family:{fam(font)};font-size:{px}px;'
                     f'color:#1a1a1a;line-height:1.5"><div>{head}</div>'
                     f'<div style="padding:{6 if title else 0}px {8 if title else 0}px;'
                     f'white-space:pre">{body}</div></div>')
        texts.append("\n".join(([title] if title else []) + lines))
        height = max(height, int((len(lines) + (2 if title else 0)) * px * 1.5) + 24)
    return f'<div style="white-space:nowrap">{"".join(parts)}</div>', "\n".join(texts), height


def checkboxes(items, font, px, kind="checkbox"):
    rows = []
    for label, on in items:
        mark = " checked" if on else ""
        rows.append(f'<div style="margin:4px 0"><label><input type="{kind}" name="g"{mark} '
                    f'style="vertical-align:middle;margin-right:8px">{esc(label)}</label></div>')
    style = (f"display:inline-block;font-family:{fam(font)};font-size:{px}px;color:#1a1a1a;"
             f"line-height:1.5")
    return (f'<div style="{style}">{"".join(rows)}</div>', "\n".join(l for l, _ in items),
            len(items) * int(px * 1.5 + 10) + 10)


def bullets(items, font, px):
    lis = "".join(f"<li>{esc(i)}</li>" for i in items)
    style = (f"margin:0;padding-left:22px;font-family:{fam(font)};font-size:{px}px;color:#1a1a1a;"
             f"line-height:1.5")
    return f'<ul style="{style}">{lis}</ul>', "\n".join(items), int(len(items) * px * 1.5) + 10


LAYOUT = {"layout_code": "code", "layout_terminal": "code", "layout_table": "table",
          "layout_columns": "columns"}

# ---------------------------------------------------------------------------------------------
# The categories. Texts are written for this benchmark.

def categories():
    cats = {}

    cats["dialog_menu"] = ("#ffffff", [
        dialog("保存更改", "是否将更改保存到“预算表(最终版).xlsx”？", ["保存", "不保存", "取消"],
               "Noto Sans CJK SC", 14),
        dialog("删除文件", "确实要把“会议纪要_3月.docx”移到回收站吗？", ["确定", "取消"],
               "WenQuanYi Micro Hei", 13),
        menu([("新建(N)", "Ctrl+N"), ("打开(O)...", "Ctrl+O"), ("另存为(A)...", ""),
              ("打印(P)", "Ctrl+P"), ("退出(X)", "")], "Noto Sans CJK SC", 14),
        menu([("插入(I)", ""), ("格式(O)", ""), ("查找和替换(F)...", "Ctrl+H"),
              ("选择性粘贴(S)...", "Ctrl+Alt+V")], "WenQuanYi Zen Hei", 13),
        menubar(["文件(F)", "编辑(E)", "视图(V)", "插入(I)", "格式(O)", "工具(T)", "帮助(H)"],
                "Noto Sans CJK SC", 13),
        text_block(["预算表(最终版).xlsx", "项目计划_v2(修订).docx", "截图 2026-05-08 093012.png"],
                   "WenQuanYi Micro Hei", 13),
        button_row(["确定", "取消", "应用(A)"], "Noto Sans CJK SC", 13,
                   [("#1a1a1a", "#fdfdfd", "#adadad")] * 3),
    ])

    cats["web_zh"] = ("#ffffff", [
        text_block(["周末的城市图书馆比平时热闹许多，不少家长带着孩子来参加",
                    "绘本阅读活动。馆员说，今年新增的自助借还机大大缩短了排队",
                    "时间，读者在一分钟之内就能办完手续。"], "Noto Sans CJK SC", 16),
        text_block(["气象部门提醒，未来三天本市将出现持续降雨，局部地区有暴雨，",
                    "请市民出行注意安全，尽量避开低洼路段。"], "WenQuanYi Micro Hei", 14),
        text_block(["这款笔记软件支持多设备同步，离线时也能编辑，联网后自动合并。",
                    "免费版每月可上传六十兆的附件。"], "Noto Sans CJK SC", 14),
        text_block(["相关阅读：如何给旧电脑换上固态硬盘"], "WenQuanYi Zen Hei", 15, color="#1a5fb8"),
        text_block(["发布时间 2026年4月12日 来源 本站编辑部"], "Noto Sans CJK SC", 12, color="#666666"),
    ])

    cats["web_en"] = ("#ffffff", [
        text_block(["Our support team answers most questions within one business day.",
                    "If your order has not arrived after ten days, contact us with",
                    "the order number and we will send a replacement."], "DejaVu Sans", 14),
        text_block(["The river path reopens on Monday after the bridge repairs.",
                    "Cyclists should keep to the left lane near the boat club."],
                   "Liberation Serif", 16),
        text_block(["Sign in to continue", "Forgot your password? Reset it here."],
                   "Liberation Sans", 14),
        text_block(["Posted by marta_k on 14 March 2026, 8:47 am | 23 comments"],
                   "DejaVu Sans", 12, color="#666666"),
        text_block(["Free shipping on orders over $35. Returns accepted within 30 days."],
                   "Liberation Sans", 13),
    ])

    cats["table"] = ("#ffffff", [
        table([["项目", "数量", "单价", "金额"], ["显示器", "2", "1299.00", "2598.00"],
               ["键盘", "5", "189.50", "947.50"], ["鼠标垫", "10", "25.00", "250.00"]],
              "Noto Sans CJK SC", 13),
        table([["姓名", "部门", "入职日期"], ["王晓明", "研发部", "2021-09-01"],
               ["李娜", "市场部", "2023-02-15"]], "WenQuanYi Micro Hei", 14),
        table([["Region", "Q1", "Q2", "Change"], ["North", "1,204", "1,377", "+14.4%"],
               ["South", "986", "911", "-7.6%"], ["West", "2,031", "2,160", "+6.4%"]],
              "Liberation Sans", 13),
    ])

    cats["code"] = ("#ffffff", [
        text_block(["for (int i = 0; i < count; ++i) {", "    total += prices[i] * qty[i];", "}"],
                   "DejaVu Sans Mono", 13, generic="monospace", line_height=1.4),
        text_block(["def load_config(path):", "    with open(path, encoding=\"utf-8\") as f:",
                    "        return json.load(f)"], "Liberation Mono", 14, generic="monospace",
                   line_height=1.4),
        text_block(["const url = `${base}/api/v2/items?page=${n}`;", "if (!res.ok) throw new Error(res.status);"],
                   "DejaVu Sans Mono", 12, generic="monospace", line_height=1.4),
        text_block(["# 读取配置文件，失败时使用默认值", "timeout = cfg.get(\"timeout\", 30)"],
                   "Noto Sans Mono CJK SC", 14, generic="monospace", line_height=1.4),
    ])

    cats["chat"] = ("#ededed", [
        chat("张伟", "14:32", ["下午的评审改到四点了，记得带上新版原型"], "Noto Sans CJK SC", 14, False),
        chat("我", "14:33", ["收到，我把链接发到群里"], "Noto Sans CJK SC", 14, True),
        chat("刘芳", "昨天 21:05", ["明天早上九点地铁站见，别迟到哦", "我带早饭"],
             "WenQuanYi Micro Hei", 14, False),
        chat("Tom", "09:12", ["Can you send me the slides before lunch?"], "DejaVu Sans", 13, False),
    ])

    cats["dark"] = ("#1e1e1e", [
        text_block(["设置已同步到所有设备", "上次同步：今天 10:24"], "Noto Sans CJK SC", 14,
                   color="#d4d4d4"),
        text_block(["Build finished in 42.7 s with 0 errors and 3 warnings."], "DejaVu Sans Mono", 13,
                   color="#cccccc", generic="monospace"),
        text_block(["夜间模式下，长时间阅读也不容易疲劳。"], "WenQuanYi Micro Hei", 15, color="#e8e8e8"),
        text_block(["Downloads", "Recent files", "Shared with me"], "Liberation Sans", 14,
                   color="#bbbbbb"),
        menu([("复制(C)", "Ctrl+C"), ("粘贴(P)", "Ctrl+V"), ("全选(A)", "Ctrl+A")],
             "Noto Sans CJK SC", 13),
    ])
    # The dark page's menu is a dark one too.
    inner, ref, h = cats["dark"][1][-1]
    inner = inner.replace("color:#1a1a1a;background:#f5f5f5;border:1px solid #a0a0a0",
                          "color:#e0e0e0;background:#2b2b2b;border:1px solid #3c3c3c").replace(
                          "color:#555", "color:#9a9a9a")
    cats["dark"][1][-1] = (inner, ref, h)

    cats["hint"] = ("#ffffff", [
        input_hint("请输入手机号码或邮箱", "Noto Sans CJK SC", 14),
        input_hint("搜索文件、联系人和消息", "WenQuanYi Micro Hei", 13, color="#9e9e9e"),
        input_hint("Search settings", "DejaVu Sans", 13),
        text_block(["密码长度为8到20位，需包含字母和数字"], "Noto Sans CJK SC", 12, color="#999999"),
        text_block(["Optional: leave blank to use the default folder"], "Liberation Sans", 12,
                   color="#8c8c8c"),
    ])

    cats["coloured"] = ("#ffffff", [
        button("确定", "Noto Sans CJK SC", 14, "#ffffff", "#1e6fd9", "#1a5fb8"),
        button("保存", "WenQuanYi Micro Hei", 14, "#ffffff", "#1e6fd9", "#1a5fb8"),
        button("立即购买", "Noto Sans CJK SC", 15, "#ffffff", "#e4393c", "#c8282b"),
        status_bar(["就绪", "第 12 行，第 8 列", "UTF-8", "中文(简体)"], "Noto Sans CJK SC", 12),
        status_bar(["已连接到服务器", "延迟 38 ms"], "WenQuanYi Micro Hei", 12, bg="#2f8a3e"),
        tabs(["常规", "高级", "快捷键", "关于"], 1, "Noto Sans CJK SC", 13),
    ])

    song = []
    song_lines = [["文件已保存到桌面，共计三页。"], ["请输入用户名和密码后登录系统。"],
                  ["本月报表：收入增长百分之十二。"], ["打开（O）  另存为（A）  关闭（C）"],
                  ["网络连接已断开，正在重试……"]]
    for i, px in enumerate((12, 13, 14, 15, 16)):
        song.append(text_block(song_lines[i], "AR PL UMing CN", px, line_height=1.4))
    for i, px in enumerate((12, 14, 16)):
        song.append(text_block(song_lines[i + 1], "Noto Serif CJK SC", px, line_height=1.4))
    song.append(text_block(["楷体提示：双击标题可以重命名"], KAI[0], 15, line_height=1.4))
    cats["song_small"] = ("#ffffff", song)

    cats["punct"] = ("#ffffff", [
        text_block(["注意：本操作不可撤销，请先备份数据；如有疑问，请联系管理员（分机8021）。"],
                   "Noto Sans CJK SC", 14),
        text_block(["地址：北京市海淀区中关村大街1号；邮编：100080。"], "WenQuanYi Micro Hei", 14),
        text_block(["价格：每份三十元（含税），满两份包邮；限时优惠，售完即止。"], "AR PL UMing CN", 14),
        text_block(["参数说明：宽度（像素），高度（像素），缩放比例（百分比）。"], "Noto Serif CJK SC", 15),
    ])
    cats["layout_code"] = ("#ffffff", [
        code_block(["def total(items):", "    sum = 0", "    for item in items:",
                    "        if item.price > 0:", "            sum += item.price * item.qty",
                    "    return sum"], 14),
        code_block(["int main(void) {", "    int n = read_count();", "    if (n < 0) {",
                    "        return 1;", "    }", "    printf(\"%d\\n\", n * 2);", "    return 0;",
                    "}"], 13),
        code_block(["function load(url) {", "  return fetch(url)", "    .then((r) => r.json())",
                    "    .catch(() => null);", "}"], 14, fg="#d4d4d4", bg="#1e1e1e"),
        code_block(["struct Point {", "    double x;", "    double y;", "};", "",
                    "std::optional<Point> parse(const std::string& s);"], 13, fg="#abb2bf",
                   bg="#282c34"),
        code_block(["{", "  \"name\": \"示例\",", "  \"version\": \"1.4.2\",",
                    "  \"private\": true", "}"], 14, font="Noto Sans Mono CJK SC"),
    ])

    cats["layout_terminal"] = ("#000000", [
        code_block(["$ git log --oneline -3", "3f2a1c9 fix: std::optional use in parser",
                    "b71e004 docs: update README.md", "9c0d2aa build: bump cmake to 3.25"], 14,
                   fg="#cccccc", bg="#000000"),
        code_block(["$ ls -l", "-rw-r--r-- 1 me me  4096 Mar  3 09:12 app.js",
                    "drwxr-xr-x 2 me me  4096 Mar  3 09:10 src",
                    "-rwxr-xr-x 1 me me 18432 Mar  2 17:40 build.sh"], 13, fg="#e0e0e0",
                   bg="#000000"),
        code_block(["$ python3 -m pip --version", "pip 23.2.1 from /usr/lib/python3/dist-packages"],
                   14, fg="#9ef01a", bg="#000000"),
    ])

    cats["layout_table"] = ("#ffffff", [
        grid([["Name", "Size", "Modified"], ["report.pdf", "2.4 MB", "2026-03-14"],
              ["photo.png", "870 KB", "2026-03-12"], ["notes.txt", "12 KB", "2026-02-28"]],
             "DejaVu Sans", 14, align_right=(1,)),
        grid([["项目", "数量", "单价", "金额"], ["显示器", "2", "1299.00", "2598.00"],
              ["键盘", "5", "189.50", "947.50"], ["鼠标垫", "10", "25.00", "250.00"]],
             "Noto Sans CJK SC", 13),
        grid([["Region", "Q1", "Q2", "Change"], ["North", "1,204", "1,377", "+14.4%"],
              ["South", "986", "911", "-7.6%"], ["West", "2,031", "2,160", "+6.4%"]],
             "Liberation Sans", 13, ruled=False, align_right=(1, 2, 3)),
    ])

    cats["layout_columns"] = ("#ffffff", [
        side_by_side([(["The city library opens its new reading", "room on Monday. The room has forty",
                        "seats, long tables and quiet corners", "for those who study alone."],
                       "Liberation Serif", 15, 300, None),
                      (["Visitors may borrow up to ten books", "at a time and keep them for three",
                        "weeks. Renewals can be made online", "or at the front desk."],
                       "Liberation Serif", 15, 300, None)], 36),
        side_by_side([(["周末的城市图书馆比平时热闹，", "不少家长带着孩子来参加", "绘本阅读活动。"],
                       "Noto Sans CJK SC", 15, 250, None),
                      (["馆员说，新增的自助借还机", "大大缩短了排队时间，", "一分钟就能办完手续。"],
                       "Noto Sans CJK SC", 15, 250, None)], 40),
        side_by_side([(["Release notes", "Faster start-up on slow disks", "Fixed a crash on exit",
                        "New dark theme"], "DejaVu Sans", 13, 260, "Notes - Editor"),
                      (["build passed in 42 s", "3 warnings, 0 errors", "artifacts uploaded"],
                       "DejaVu Sans Mono", 14, 300, "Terminal")], 24),
    ])

    cats["exact"] = ("#ffffff", [
        text_block(["https://example.org/docs/v2/install?lang=en#linux",
                    "C:\\Users\\me\\AppData\\Local\\Programs\\app.exe"], "DejaVu Sans", 14),
        text_block(["/usr/lib/x86_64-linux-gnu/libQt6Core.so.6.4.2", "version 1.17.3 (build 20260514)"],
                   "Liberation Sans", 14),
        text_block(["合计：¥12,480.50（含税 6%）", "Total: $1,299.00 + €45.90 = 1,344.90"],
                   "Noto Sans CJK SC", 14),
    ])

    cats["math"] = ("#ffffff", [
        text_block(["x² + y² = r²", "E = mc²", "π ≈ 3.14159"], "DejaVu Sans", 16),
        text_block(["误差 ±0.5 mm，温度 ≤ 45°C", "面积 3 × 4 = 12 m²，室温 ≥ 18℃"],
                   "Noto Sans CJK SC", 15),
    ])

    cats["controls"] = ("#ffffff", [
        checkboxes([("Remember me", True), ("Send me updates", False), ("Accept the terms", True)],
                   "DejaVu Sans", 14),
        checkboxes([("自动保存", True), ("开机启动", False), ("显示托盘图标", True)],
                   "Noto Sans CJK SC", 14),
        checkboxes([("Light", False), ("Dark", True), ("System", False)], "Liberation Sans", 14,
                   kind="radio"),
        bullets(["First point of the list", "Second point", "第三点：注意事项"], "Noto Sans CJK SC", 14),
    ])
    # Measured, not yet a target: the model's dictionary lacks many of their characters.
    cats["trad_zh"] = ("#ffffff", [
        text_block(["週末的城市圖書館比平時熱鬧許多，不少家長帶著孩子來參加",
                    "繪本閱讀活動。館員說，今年新增的自助借還機大幅縮短了排隊時間。"],
                   "Noto Sans CJK TC", 15),
        dialog("儲存變更", "是否將變更儲存到「預算表.xlsx」？", ["儲存", "不儲存", "取消"],
               "AR PL UMing TW", 14),
    ])
    cats["kana"] = ("#ffffff", [
        dialog("ファイルの保存", "変更内容を「予算表.xlsx」に保存しますか？", ["保存", "保存しない", "キャンセル"],
               "Noto Sans CJK JP", 14),
        text_block(["ネットワークに接続できません。設定を確認してください。"], "Noto Sans CJK JP", 15),
    ])
    return cats


SUBPIXEL_SOURCE = ("web_zh", "web_en", "dialog_menu")


def page_html(ground, elements):
    bands, tops, y = [], [], 0
    for inner, _, est in elements:
        band = est + 44  # room for the estimate being short; the edge check catches the rest
        bands.append(f'<div style="position:absolute;left:0;top:{y}px;width:{PAGE_WIDTH}px;'
                     f'height:{band}px;overflow:hidden;background:{ground}">'
                     f'<div style="position:absolute;left:20px;top:20px">{inner}</div></div>')
        tops.append((y, band))
        y += band
    doc = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>html,body{margin:0;padding:0;"
           f"background:{ground}}}</style></head><body>{''.join(bands)}</body></html>")
    return doc, tops, y


def screenshot(chromium, html_path, png_path, height, env=None):
    profile = tempfile.mkdtemp(prefix="kestrune-chromium-")
    try:
        args = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", f"--user-data-dir={profile}", "--hide-scrollbars",
                "--force-device-scale-factor=1", f"--window-size={PAGE_WIDTH},{height}",
                f"--screenshot={png_path}", "file://" + os.path.abspath(html_path)]
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120, env=env)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def crop_bands(image, tops, name):
    width, height, rows = image
    crops = []
    for index, (top, band) in enumerate(tops):
        ground = rows[top + 2][6:9]
        x0, y0, x1, y1 = width, height, -1, -1
        for y in range(top, min(top + band, height)):
            row = rows[y]
            for x in range(0, width):
                i = 3 * x
                if max(abs(row[i] - ground[0]), abs(row[i + 1] - ground[1]),
                       abs(row[i + 2] - ground[2])) > 24:
                    x0, x1 = min(x0, x), max(x1, x)
                    y0, y1 = min(y0, y), max(y1, y)
        if x1 < 0:
            raise SystemExit(f"{name} element {index}: nothing rendered")
        if y1 >= top + band - 2 or x1 >= width - 2 or top + band > height:
            raise SystemExit(f"{name} element {index}: does not fit its band; raise its estimate")
        cx0, cy0 = max(0, x0 - MARGIN), max(top, y0 - MARGIN)
        cx1, cy1 = min(width - 1, x1 + MARGIN), min(top + band - 1, y1 + MARGIN)
        crops.append((cx0, cy0, cx1 - cx0 + 1, cy1 - cy0 + 1,
                      [r[3 * cx0:3 * (cx1 + 1)] for r in rows[cy0:cy1 + 1]]))
    return crops


def has_colour_fringes(image):
    """True when grey text came out with coloured edges (sub-pixel anti-aliasing)."""
    _, _, rows = image
    coloured = 0
    for row in rows:
        for i in range(0, len(row), 3):
            r, g, b = row[i], row[i + 1], row[i + 2]
            if max(r, g, b) - min(r, g, b) > 40 and max(r, g, b) > 60:
                coloured += 1
    return coloured > 200


def subpixel_fontconfig(tmp):
    """A fontconfig file that keeps the system's setup and asks for RGB sub-pixel text with
    full hinting, the look of ClearType on a Windows desktop."""
    path = os.path.join(tmp, "fonts.conf")
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
                '<include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
                '<match target="font"><edit name="antialias" mode="assign"><bool>true</bool></edit>'
                '<edit name="rgba" mode="assign"><const>rgb</const></edit>'
                '<edit name="hinting" mode="assign"><bool>true</bool></edit>'
                '<edit name="hintstyle" mode="assign"><const>hintfull</const></edit>'
                '<edit name="lcdfilter" mode="assign"><const>lcddefault</const></edit></match>'
                '</fontconfig>')
    return path


def missing_fonts(cats):
    try:
        listed = subprocess.run(["fc-list", ":", "family"], capture_output=True, text=True,
                                check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return []
    families = {f.strip() for line in listed.splitlines() for f in line.split(",")}
    wanted = set(SANS + SONG + KAI + LATIN + MONO + ["Noto Sans Mono CJK SC", "Noto Sans CJK TC",
                                                     "Noto Sans CJK JP", "AR PL UMing TW"])
    return sorted(wanted - families)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(os.path.join(out, "crops"), exist_ok=True)
    os.makedirs(os.path.join(out, "pages"), exist_ok=True)

    cats = categories()
    for family in missing_fonts(cats):
        print(f"warning: font family not installed: {family}", file=sys.stderr)

    # The sub-pixel page repeats a few greyscale elements under a ClearType-like font setup.
    tmp = tempfile.mkdtemp(prefix="kestrune-fc-")
    jobs = [(name, ground, elements, None) for name, (ground, elements) in cats.items()]
    sub_elements = [e for name in SUBPIXEL_SOURCE for e in cats[name][1][:2]]
    sub_env = dict(os.environ, FONTCONFIG_FILE=subpixel_fontconfig(tmp))
    jobs.append(("subpixel", "#ffffff", sub_elements, sub_env))

    manifest, notes = [], []
    for name, ground, elements, env in jobs:
        doc, tops, height = page_html(ground, elements)
        html_path = os.path.join(out, "pages", f"{name}.html")
        png_path = os.path.join(out, "pages", f"{name}.png")
        with open(html_path, "w", encoding="utf-8") as f:
            f.write(doc)
        screenshot(args.chromium, html_path, png_path, height, env)
        image = read_png(png_path)
        crops = crop_bands(image, tops, name)
        # Judged on the first element, dark text on white, where any colour is a fringe.
        if name == "subpixel" and not has_colour_fringes((crops[0][2], crops[0][3], crops[0][4])):
            notes.append("sub-pixel text: Chromium rendered greyscale anti-aliasing even with an "
                         "RGB fontconfig setup; category skipped")
            continue
        for index, (x, y, w, h, rows) in enumerate(crops):
            file = f"crops/{name}_{index:02d}.png"
            write_png(os.path.join(out, file), w, h, rows)
            manifest.append({"file": file, "category": name, "text": elements[index][1],
                             "rect": [x, y, w, h], "layout": LAYOUT.get(name)})
        print(f"{name}: {len(elements)} crops", file=sys.stderr)
    shutil.rmtree(tmp, ignore_errors=True)

    with open(os.path.join(out, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)
    with open(os.path.join(out, "notes.txt"), "w", encoding="utf-8") as f:
        f.write("".join(n + "\n" for n in notes))
    for n in notes:
        print("note: " + n, file=sys.stderr)


if __name__ == "__main__":
    main()
