#!/usr/bin/env python3
"""Writes the executable's icon: the window icon's 64 px picture as the repo keeps it, and the
same drawing rendered at 16, 32, 48 and 256 px, the sizes Explorer, the Start menu, the
taskbar and Programs and Features ask for. Windows scales the nearest size it finds, and a
64 px picture shrunk to 16 or blown up to 256 comes out blurred.

usage: make_icon.py WINDOW_ICON.ico OUTPUT.ico [IMAGEMAGICK]

The drawing is the one tools/draw_assets.sh renders into assets/vadivoze.ico, in the same
64-unit space and the same way (eight times larger, then averaged down), so every size looks
like the window icon. 16 to 48 px are stored as 32-bit bitmaps with their mask, which every
reader of icons knows; 256 px as PNG, as Windows stores that size.
"""
import struct
import subprocess
import sys
import zlib

SIZES = (16, 32, 48, 256)

# tools/draw_assets.sh, "Window icon", after its affine line.
DRAWING = """
  stroke none fill '#1f6fd1' roundrectangle 2,2 62,62 12,12
  fill none stroke white stroke-width 5 stroke-linecap round stroke-linejoin round
  path 'M 13,23 V 13 H 23' path 'M 41,13 H 51 V 23'
  path 'M 51,41 V 51 H 41' path 'M 23,51 H 13 V 41'
  stroke-width 4.5 line 22,24.5 42,24.5 line 22,32 42,32 line 22,39.5 34,39.5
"""


def render(size, imagemagick):
    """RGBA rows, top down, of the drawing at SIZE x SIZE pixels."""
    big = size * 8
    scale = big / 64
    draw = f"affine {scale:g},0,0,{scale:g},-0.5,-0.5\n{DRAWING}"
    rgba = subprocess.run([imagemagick, "-size", f"{big}x{big}", "xc:none", "-draw", draw,
                           "-filter", "Box", "-resize", f"{size}x{size}", "-depth", "8", "rgba:-"],
                          check=True, capture_output=True).stdout
    if len(rgba) != size * size * 4:
        sys.exit(f"make_icon: {imagemagick} gave {len(rgba)} bytes for {size} px")
    return rgba


def bitmap_entry(size, rgba):
    """A 32-bit BGRA bitmap, bottom up, with its 1-bit mask (set where fully transparent)."""
    pixels = bytearray()
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        row = rgba[y * size * 4:(y + 1) * size * 4]
        bits = bytearray((size + 31) // 32 * 4)
        for x in range(size):
            r, g, b, a = row[x * 4:x * 4 + 4]
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask),
                         0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def png_entry(size, rgba):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def read_icon(path):
    """(width, directory entry without its offset, image bytes) of each picture of an ICO."""
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack_from("<HHH", data)
    if reserved != 0 or kind != 1:
        sys.exit(f"make_icon: {path} is not an icon")
    entries = []
    for i in range(count):
        fields = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        size, offset = fields[6], fields[7]
        entries.append((fields[0] or 256, fields[:6], data[offset:offset + size]))
    return entries


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    imagemagick = sys.argv[3] if len(sys.argv) == 4 else "convert"
    pictures = {width: (fields, image) for width, fields, image in read_icon(sys.argv[1])}
    for size in SIZES:
        if size in pictures:
            continue
        rgba = render(size, imagemagick)
        image = png_entry(size, rgba) if size >= 256 else bitmap_entry(size, rgba)
        pictures[size] = ((size % 256, size % 256, 0, 0, 1, 32), image)
    out = bytearray(struct.pack("<HHH", 0, 1, len(pictures)))
    offset = 6 + 16 * len(pictures)
    images = bytearray()
    for size in sorted(pictures):
        fields, image = pictures[size]
        out += struct.pack("<BBBBHHII", *fields, len(image), offset + len(images))
        images += image
    with open(sys.argv[2], "wb") as f:
        f.write(out + images)


if __name__ == "__main__":
    main()
