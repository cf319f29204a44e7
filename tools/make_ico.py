#!/usr/bin/env python3
"""Wraps a 64x64 RGBA picture into an ICO with one uncompressed 32-bit entry and its mask.

usage: make_ico.py INPUT.png OUTPUT.ico   (needs ImageMagick's convert to read the PNG)
"""
import struct
import subprocess
import sys

src, dst = sys.argv[1], sys.argv[2]
size = 64
rgba = subprocess.run(["convert", src, "-resize", f"{size}x{size}!", "rgba:-"],
                      check=True, capture_output=True).stdout
assert len(rgba) == size * size * 4

rows = []
mask_rows = []
for y in range(size - 1, -1, -1):  # bottom-up
    row = bytearray()
    bits = 0
    mask = bytearray()
    for x in range(size):
        r, g, b, a = rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
        row += bytes((b, g, r, a))
        bits = (bits << 1) | (1 if a == 0 else 0)
        if x % 8 == 7:
            mask.append(bits)
            bits = 0
    mask += b"\0" * ((4 - len(mask) % 4) % 4)
    rows.append(bytes(row))
    mask_rows.append(bytes(mask))

pixels = b"".join(rows)
and_mask = b"".join(mask_rows)
header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(and_mask),
                     0, 0, 0, 0)
image = header + pixels + and_mask
icondir = struct.pack("<HHH", 0, 1, 1)
entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
with open(dst, "wb") as f:
    f.write(icondir + entry + image)
