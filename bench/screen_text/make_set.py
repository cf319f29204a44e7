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


def vertical_block(columns, font, px, generic="sans-serif"):
    """Chinese or Japanese set in columns, right to left (writing-mode: vertical-rl); the
    reference is the columns in reading order, one a line."""
    body = "<br>".join(esc(c) for c in columns)
    style = (f"display:inline-block;writing-mode:vertical-rl;white-space:pre;"
             f"font-family:{fam(font, generic)};font-size:{px}px;color:#1a1a1a;line-height:1.6")
    tallest = max(len(c) for c in columns)
    return f'<div style="{style}">{body}</div>', "\n".join(columns), int(tallest * px * 1.05) + 16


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


# Forms and conversations: pieces placed where a program draws them. The reference is read as
# the eye reads: a form row by row (a label with its value, a tab between the parts of a row
# where three or more rows align, a space where fewer do), a conversation top to bottom.

def window(title, body, width, font, px, ground="#ffffff"):
    style = (f"display:inline-block;width:{width}px;font-family:{fam(font)};font-size:{px}px;"
             f"color:#1a1a1a;background:{ground};border:1px solid #8a8a8a;line-height:1.4")
    head = (f'<div style="background:#f0f0f0;padding:6px 10px;border-bottom:1px solid #d4d4d4">'
            f'{esc(title)}</div>') if title else ""
    return f'<div style="{style}">{head}<div style="padding:12px 16px 14px">{body}</div></div>'


def pairs_grid(rows, label_width, value_width, field=False, row_gap=8):
    """Rows of (label, value) pairs, each pair's value beside its label; several pairs a row
    make a form in columns, each label and value at its column's place. `field` draws the
    values in input boxes."""
    out = []
    for row in rows:
        cells = []
        for label, value in row:
            look = ("border:1px solid #b8b8b8;border-radius:2px;padding:2px 6px;"
                    "background:#fff;box-sizing:border-box") if field else ""
            cells.append(f'<span style="display:inline-block;width:{label_width}px;white-space:pre">'
                         f'{esc(label)}</span><span style="display:inline-block;width:{value_width}px;'
                         f'margin-right:24px;white-space:pre;vertical-align:top;{look}">{esc(value)}</span>')
        out.append(f'<div style="margin:{row_gap // 2}px 0;white-space:nowrap">{"".join(cells)}</div>')
    return "".join(out)


def form(title, rows, font, px, label_width, width=520, field=False, before=(), after=(),
         value_width=None):
    """A dialog of label/value rows, with lines of text before and after them."""
    if value_width is None:
        value_width = (width - 40) // max(len(r) for r in rows) - label_width - 24
    body = "".join(f'<div style="margin:4px 0;white-space:pre">{esc(l)}</div>' for l in before)
    body += pairs_grid(rows, label_width, value_width, field=field)
    body += "".join(f'<div style="margin:8px 0 0;white-space:pre">{esc(l)}</div>' for l in after)
    sep = "\t" if len(rows) >= 3 else " "
    lines = ([title] if title else []) + list(before)
    lines += [sep.join(f"{l}{sep}{v}" if v else l for l, v in row) for row in rows]
    lines += list(after)
    height = int((len(lines) + 1) * px * 1.4) + len(rows) * (14 if field else 8) + 60
    return window(title, body, width, font, px), "\n".join(lines), height


def conversation(messages, font, px, width=560, ground="#ededed", names=True):
    """A chat: (side, name, time, lines) bubbles, 'l' on the left, 'r' on the right, 'c' a
    time stamp in the middle, top to bottom as they were sent."""
    parts, lines, height = [], [], 24
    for side, name, time, text in messages:
        if side == "c":
            parts.append(f'<div style="text-align:center;color:#9a9a9a;font-size:{px - 2}px;'
                         f'margin:10px 0">{esc(time)}</div>')
            lines.append(time)
            height += int(px * 1.45) + 20
            continue
        align = "left" if side == "l" else "right"
        bubble = "#ffffff" if side == "l" else "#95ec69"
        head = ""
        if names and name:
            head = (f'<div style="color:#8a8a8a;font-size:{px - 2}px;margin-bottom:3px">'
                    f'{esc(" ".join(p for p in (name, time) if p))}</div>')
            lines.append(" ".join(p for p in (name, time) if p))
            height += int((px - 2) * 1.45) + 3
        parts.append(f'<div style="text-align:{align};margin:8px 12px">{head}'
                     f'<div style="display:inline-block;text-align:left;background:{bubble};'
                     f'color:#111;padding:7px 11px;border-radius:5px;white-space:pre">'
                     f'{"<br>".join(esc(l) for l in text)}</div></div>')
        lines.extend(text)
        height += len(text) * int(px * 1.45) + 30
    style = (f"display:inline-block;width:{width}px;font-family:{fam(font)};font-size:{px}px;"
             f"background:{ground};line-height:1.45;padding:6px 0")
    return f'<div style="{style}">{"".join(parts)}</div>', "\n".join(lines), height


def comments(items, font, px, width=620):
    """A comment thread: (name, time, lines, indent) under each other, replies indented."""
    parts, lines, height = [], [], 16
    for name, time, text, indent in items:
        parts.append(f'<div style="margin:10px 0 10px {indent * 36}px">'
                     f'<div><b>{esc(name)}</b><span style="color:#888;margin-left:10px">{esc(time)}'
                     f'</span></div><div style="white-space:pre">{"<br>".join(esc(l) for l in text)}'
                     f'</div></div>')
        lines.append(f"{name} {time}")
        lines.extend(text)
        height += (len(text) + 1) * int(px * 1.5) + 22
    style = (f"display:inline-block;width:{width}px;font-family:{fam(font)};font-size:{px}px;"
             f"color:#1a1a1a;background:#fff;line-height:1.5;padding:4px 10px")
    return f'<div style="{style}">{"".join(parts)}</div>', "\n".join(lines), height


def sidebar_page(links, heading, paragraph, font, px, width=760):
    """A web page: a sidebar of links on the left, an article beside it (read after it)."""
    side = "".join(f'<div style="padding:6px 0;color:#1a5fb8">{esc(l)}</div>' for l in links)
    body = "".join(f'<div>{esc(l)}</div>' for l in paragraph)
    inner = (f'<div style="display:inline-block;width:{width}px;font-family:{fam(font)};'
             f'font-size:{px}px;color:#1a1a1a;background:#fff;line-height:1.6;white-space:nowrap">'
             f'<div style="display:inline-block;vertical-align:top;width:150px;padding:8px 12px;'
             f'background:#f4f6f8">{side}</div>'
             f'<div style="display:inline-block;vertical-align:top;width:540px;padding:8px 18px;'
             f'white-space:pre"><div style="font-size:{px + 6}px;font-weight:bold;margin-bottom:6px">'
             f'{esc(heading)}</div>{body}</div></div>')
    height = int(max(len(links) * (px * 1.6 + 12), (len(paragraph) + 2) * px * 1.6)) + 40
    return inner, "\n".join(links + [heading] + paragraph), height


def page_columns(columns, heading, font, px, width, gap=48):
    """An article set in columns across a whole screen, a heading above them."""
    cols = "".join(f'<div style="display:inline-block;vertical-align:top;width:{width}px;'
                   f'margin-right:{gap}px;white-space:pre">{"<br>".join(esc(l) for l in c)}</div>'
                   for c in columns)
    inner = (f'<div style="font-family:{fam(font)};font-size:{px}px;color:#1a1a1a;'
             f'line-height:1.5;white-space:nowrap"><div style="font-size:{px + 10}px;'
             f'font-weight:bold;margin-bottom:14px">{esc(heading)}</div>{cols}</div>')
    text = "\n".join([heading] + [l for c in columns for l in c])
    return inner, text, int(max(len(c) for c in columns) * px * 1.5) + px * 2 + 40


LAYOUT = {"layout_code": "code", "layout_terminal": "code", "layout_table": "table",
          "layout_columns": "columns", "layout_screen": "columns", "forms": "columns",
          "conversations": "columns", "web_layout": "columns"}
# Pages wider than the others: a whole screen.
PAGE_WIDTHS = {"layout_screen": 1920}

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
        code_block(["import sys", "", "", "def parse_args(argv):", "    if len(argv) < 2:",
                    "        return None", "    return argv[1]", "", "", "def main():",
                    "    path = parse_args(sys.argv)", "    if path is None:",
                    "        print(\"usage: tool FILE\")", "        return 1", "    return 0",
                    "", "", "if __name__ == \"__main__\":", "    sys.exit(main())"], 13),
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
        grid([["商品", "数量", "单价", "小计"], ["无线鼠标", "12", "89.00", "1068.00"],
              ["机械键盘", "8", "329.00", "2632.00"], ["显示器支架", "3", "158.00", "474.00"],
              ["USB 集线器", "20", "45.50", "910.00"]], "Noto Sans CJK SC", 14),
    ])

    cats["layout_screen"] = ("#ffffff", [
        page_columns([
            ["The city council met on Tuesday to discuss", "the new plan for the river park. The",
             "plan adds two bridges, a playground and", "a path for bicycles along the east bank.",
             "Work could start in the spring if the", "budget is approved next month.", "",
             "Residents who live near the park asked", "for more benches and better lighting",
             "at night. The council promised to study", "both requests before the final vote.", "",
             "The market square will also change. Stalls", "move to the north side, and the fountain",
             "gets a low wall where people can sit. The", "square stays open to cars only in the early",
             "morning, when shops take their deliveries.", "",
             "A public meeting about the plan is held in", "the town hall on 9 January at 7 pm."],
            ["The library will extend its opening hours", "from the first of March. On weekdays it",
             "will close at nine in the evening, and", "on Saturdays at six. The reading room on",
             "the second floor gets forty new seats", "and power sockets at every table.", "",
             "Volunteers are needed for the summer", "reading club for children between six",
             "and twelve. Those who want to help can", "sign up at the front desk.", "",
             "The café on the ground floor reopens with", "a smaller menu: soup, bread and cakes from",
             "the bakery next door. It keeps the hours of", "the library and closes half an hour before.",
             "Readers may take hot drinks to the tables", "on the first floor, but not to the archive.", "",
             "Membership stays free for everyone who", "lives, works or studies in the town."],
            ["Weather: the week starts cold and dry,", "with light winds from the north. Rain",
             "is likely from Thursday, and heavy", "showers may reach the coast on Friday.",
             "Temperatures stay between two and nine", "degrees, rising a little at the weekend.", "",
             "Traffic: the bridge on Harbour Road is", "closed at night until the end of the",
             "month. Buses take the ring road instead", "and stop at the market square.", "",
             "Sport: the football club won its last home", "game of the year by two goals to one. The",
             "winning goal came in the final minute,", "after a long pass from the goalkeeper. The",
             "next game is away, on the second Sunday", "of January, and a bus leaves at nine.", "",
             "The swimming pool is closed for repairs", "from 20 to 31 December."]],
            "Town news, 17 December 2026", "Liberation Serif", 18, 560),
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
    cats["forms"] = ("#f3f3f3", [
        form("项目汇报.docx 属性", [[("文件类型：", "Microsoft Word 文档 (.docx)")],
                                 [("打开方式：", "Word")], [("位置：", "D:\\工作\\2026\\项目汇报")],
                                 [("大小：", "1.25 MB (1,312,768 字节)")],
                                 [("创建时间：", "2026年12月1日，14:02:37")],
                                 [("修改时间：", "2026年12月17日，9:45:10")]],
             "Noto Sans CJK SC", 13, 96),
        form("打印", [[("打印机:", "HP LaserJet Pro M404")], [("状态:", "就绪")],
                    [("份数:", "2")], [("页面范围:", "1-5, 8, 11-13")], [("缩放比例:", "125%")]],
             "WenQuanYi Micro Hei", 13, 90, field=True),
        form("常规设置", [[("语言", "简体中文"), ("主题", "跟随系统")],
                        [("字号", "14"), ("缩放", "125%")],
                        [("自动保存", "每 5 分钟"), ("备份数量", "3")]],
             "Noto Sans CJK SC", 13, 80, width=600, field=True),
        form("Account", [[("Name", "Mei Lin"), ("Phone", "+86 138 0013 8000"), ("City", "Beijing")],
                         [("Email", "mei@example.com"), ("Postcode", "100080"), ("Country", "China")],
                         [("Team", "Design"), ("Since", "2021-09-01"), ("Role", "Lead")]],
             "DejaVu Sans", 12, 70, width=820),
        form("登录", [[("用户名", "zhang.wei")], [("手机号", "138 0013 8000")]], "Noto Sans CJK SC", 14, 70,
             width=360, field=True, after=["记住我的登录状态", "忘记密码？"]),
        form("", [[("From:", "Alice Chen <alice@example.com>")], [("To:", "Bob Li <bob@example.org>")],
                  [("Date:", "Thu, 17 Dec 2026 14:02")], [("Subject:", "Re: Quarterly report")]],
             "Liberation Sans", 13, 70, width=480),
        form("系统状态", [[("CPU 使用率", "23%")], [("内存", "6.2 GB / 16 GB")],
                       [("磁盘", "128 GB 可用")], [("网络", "已连接（延迟 38 ms）")],
                       [("运行时间", "3 天 4 小时")]], "Noto Sans CJK SC", 13, 100, width=380),
    ])

    cats["conversations"] = ("#ededed", [
        conversation([("c", "", "12月17日 14:02", []),
                      ("l", "张伟", "", ["下午的评审改到四点了"]),
                      ("r", "", "", ["好的，我通知一下大家"]),
                      ("l", "张伟", "", ["记得带上新版原型", "还有上周的测试报告"]),
                      ("r", "", "", ["收到"]),
                      ("c", "", "14:20", []),
                      ("l", "刘芳", "", ["会议室换到302了"])], "Noto Sans CJK SC", 14),
        conversation([("l", "Tom", "09:12", ["Can you send me the slides before lunch?"]),
                      ("r", "", "", ["Sure, give me ten minutes."]),
                      ("r", "", "", ["Sent. The numbers are on page 4."]),
                      ("l", "Tom", "09:31", ["Thanks! Looks great."]),
                      ("r", "", "", ["See you at 2 pm."])], "DejaVu Sans", 13),
        conversation([("l", "客服小美", "10:05", ["您好，请问有什么可以帮您？"]),
                      ("r", "我", "10:06", ["订单 20261217 还没有发货"]),
                      ("l", "客服小美", "10:07", ["已为您催促仓库，预计今天发出"]),
                      ("r", "我", "10:07", ["谢谢"])], "WenQuanYi Micro Hei", 13),
        comments([("marta_k", "2 hours ago", ["Works on Windows 11 too, thanks for the guide."], 0),
                  ("李想", "1 小时前", ["第三步要先关闭杀毒软件，不然会失败。"], 1),
                  ("dev_ops", "35 min ago", ["Fixed in version 2.4.1, see the release notes."], 0)],
                 "Noto Sans CJK SC", 13),
    ])

    cats["web_layout"] = ("#ffffff", [
        sidebar_page(["首页", "产品介绍", "下载中心", "常见问题", "联系我们"], "安装说明",
                     ["下载安装包后双击运行，按提示选择安装位置。",
                      "安装完成后，程序会在桌面创建快捷方式。",
                      "首次启动时请允许程序访问网络，以便检查更新。"], "Noto Sans CJK SC", 14),
        sidebar_page(["Home", "Docs", "Pricing", "Blog", "Support"], "Getting started",
                     ["Install the package, then open the settings page",
                      "and enter the key from your account. The first",
                      "sync may take a few minutes on a slow network."], "Liberation Sans", 14),
    ])

    # Traditional Chinese and Japanese: the models' reader lacks many of their characters, and
    # their lines are read again with Tesseract's data for them.
    cats["trad_zh"] = ("#ffffff", [
        text_block(["週末的城市圖書館比平時熱鬧許多，不少家長帶著孩子來參加",
                    "繪本閱讀活動。館員說，今年新增的自助借還機大幅縮短了排隊時間。"],
                   "Noto Sans CJK TC", 15),
        dialog("儲存變更", "是否將變更儲存到「預算表.xlsx」？", ["儲存", "不儲存", "取消"],
               "AR PL UMing TW", 14),
        text_block(["颱風預計於明日清晨登陸，氣象局提醒民眾：",
                    "請盡量減少外出，並留意各地停班停課的最新消息。"], "AR PL UKai TW", 18),
        menu([("開新檔案", "Ctrl+N"), ("開啟舊檔…", "Ctrl+O"), ("另存新檔", ""), ("列印預覽", ""),
              ("結束", "")], "Noto Serif CJK TC", 15),
        text_block(["這款軟體支援 Windows 與 macOS，", "下載後請先閱讀使用說明。"],
                   "Noto Sans CJK TC", 14),
        text_block(["臺北市政府今日公布新的垃圾分類規定，", "將於下個月一日起正式實施。"],
                   "Noto Sans CJK TC", 16),
    ])
    # Chinese Windows in Taiwan shows dialog text in a Ming bitmap font at 12 px (MingLiU).
    cats["trad_ming12"] = ("#ffffff", [
        text_block(["確定要刪除這個檔案嗎？", "此動作無法復原。"], "AR PL UMing TW", 12),
        text_block(["網路連線已中斷，請檢查設定後重試。"], "AR PL UMing TW", 12),
    ])
    # Set in columns: read top to bottom, the columns from right to left.
    cats["vertical"] = ("#ffffff", [
        vertical_block(["春眠不覺曉", "處處聞啼鳥", "夜來風雨聲", "花落知多少"], "Noto Serif CJK TC", 24,
                       "serif"),
        vertical_block(["本店營業時間", "週一至週五", "上午十時至晚上九時"], "Noto Sans CJK TC", 20),
        vertical_block(["吾輩は猫である。", "名前はまだ無い。", "どこで生れたか", "とんと見当がつかぬ。"],
                       "Noto Serif CJK JP", 22, "serif"),
        vertical_block(["本日のおすすめ", "季節の野菜とスープ"], "Noto Sans CJK JP", 20),
    ])
    cats["kana"] = ("#ffffff", [
        dialog("ファイルの保存", "変更内容を「予算表.xlsx」に保存しますか？", ["保存", "保存しない", "キャンセル"],
               "Noto Sans CJK JP", 14),
        text_block(["ネットワークに接続できません。設定を確認してください。"], "Noto Sans CJK JP", 15),
        text_block(["東京都内の美術館では、今月から夜間の特別展示が始まりました。",
                    "入場は午後八時までで、チケットは公式サイトで購入できます。"],
                   "Noto Sans CJK JP", 15),
        text_block(["このアプリは Windows と macOS に対応しています。",
                    "最新版は version 2.4 です。"], "Noto Sans CJK JP", 14),
        menu([("新規作成", "Ctrl+N"), ("開く…", "Ctrl+O"), ("名前を付けて保存", ""),
              ("印刷", "Ctrl+P"), ("終了", "")], "Noto Sans CJK JP", 14),
        text_block(["【お知らせ】明日の午前十時から点検のため、", "サービスを一時停止します。"],
                   "Noto Serif CJK JP", 15),
    ])
    # Traditional and Japanese screens beyond running text: a file's properties, a chat, tabs,
    # a status bar, checkboxes, an Explorer list in the 12 px Ming face, Hong Kong's forms of
    # the characters, bold labels.
    cats["trad_screens"] = ("#ffffff", [
        form("專案報告.docx 內容", [[("檔案類型：", "Microsoft Word 文件 (.docx)")],
                                 [("開啟檔案：", "Word")], [("位置：", "D:\\工作\\2026\\專案報告")],
                                 [("大小：", "1.25 MB (1,312,768 位元組)")],
                                 [("建立日期：", "2026年12月1日，下午 02:02:37")]],
             "Noto Sans CJK TC", 13, 96),
        conversation([("l", "陳志明", "", ["下午的會議改到四點了"]),
                         ("r", "", "", ["好的，我會通知大家"]),
                         ("l", "陳志明", "", ["記得帶上新版的設計圖", "還有上週的測試報告"]),
                         ("r", "", "", ["收到，謝謝"])], "Noto Sans CJK TC", 14),
        tabs(["一般", "顯示", "網路", "隱私權", "進階"], 1, "Noto Sans CJK TC", 14),
        status_bar(["就緒", "第 12 列，第 8 欄", "UTF-8", "繁體中文"], "Noto Sans CJK TC", 12),
        checkboxes([("開機時自動啟動", True), ("最小化到系統匣", False), ("檢查更新", True)],
                      "Noto Sans CJK TC", 14),
        text_block(["為了保護您的帳戶安全，請定期變更密碼。", "若有任何問題，請聯絡客服中心。"],
                      "AR PL UMing TW", 16),
        text_block(["檔案總管", "本機", "下載", "文件", "圖片", "音樂", "影片"], "AR PL UMing TW", 12),
        text_block(["香港天文台發出強烈季候風信號，", "市民應提高警覺。"], "Noto Sans CJK HK", 15),
        text_block(["請輸入驗證碼以繼續", "驗證碼已傳送至您的手機號碼。"], "Noto Sans CJK TC", 13, weight=700),
    ])
    cats["kana_screens"] = ("#ffffff", [
        form("プロパティ", [[("種類：", "Microsoft Word 文書 (.docx)")], [("場所：", "C:\\ユーザー\\文書")],
                              [("サイズ：", "1.25 MB (1,312,768 バイト)")],
                              [("作成日時：", "2026年12月1日、14:02:37")]],
             "Noto Sans CJK JP", 13, 96),
        conversation([("l", "田中", "", ["午後の会議は四時に変更になりました"]),
                         ("r", "", "", ["了解です。皆さんに連絡します"]),
                         ("l", "田中", "", ["新しいデザイン案も持ってきてください"]),
                         ("r", "", "", ["承知しました"])], "Noto Sans CJK JP", 14),
        tabs(["全般", "表示", "ネットワーク", "プライバシー", "詳細設定"], 2, "Noto Sans CJK JP", 14),
        checkboxes([("起動時に自動的に開始する", True), ("タスクトレイに最小化", False),
                       ("更新を確認する", True)], "Noto Sans CJK JP", 14),
        text_block(["パスワードは定期的に変更してください。", "ご不明な点はサポートまでお問い合わせください。"],
                      "Noto Serif CJK JP", 16),
        text_block(["ダウンロードが完了しました（3/5）", "残り時間：約 2 分"], "Noto Sans CJK JP", 12),
        text_block(["ログイン", "新規登録", "パスワードをお忘れですか？"], "Noto Sans CJK JP", 13, weight=700),
    ])
    return cats


SUBPIXEL_SOURCE = ("web_zh", "web_en", "dialog_menu")


def page_html(ground, elements, page_width=PAGE_WIDTH):
    bands, tops, y = [], [], 0
    for inner, _, est in elements:
        band = est + 44  # room for the estimate being short; the edge check catches the rest
        bands.append(f'<div style="position:absolute;left:0;top:{y}px;width:{page_width}px;'
                     f'height:{band}px;overflow:hidden;background:{ground}">'
                     f'<div style="position:absolute;left:20px;top:20px">{inner}</div></div>')
        tops.append((y, band))
        y += band
    doc = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>html,body{margin:0;padding:0;"
           f"background:{ground}}}</style></head><body>{''.join(bands)}</body></html>")
    return doc, tops, y


def screenshot(chromium, html_path, png_path, height, env=None, page_width=PAGE_WIDTH):
    profile = tempfile.mkdtemp(prefix="kestrune-chromium-")
    try:
        args = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", f"--user-data-dir={profile}", "--hide-scrollbars",
                "--force-device-scale-factor=1", f"--window-size={page_width},{height}",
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
        page_width = PAGE_WIDTHS.get(name, PAGE_WIDTH)
        doc, tops, height = page_html(ground, elements, page_width)
        html_path = os.path.join(out, "pages", f"{name}.html")
        png_path = os.path.join(out, "pages", f"{name}.png")
        with open(html_path, "w", encoding="utf-8") as f:
            f.write(doc)
        screenshot(args.chromium, html_path, png_path, height, env, page_width)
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
