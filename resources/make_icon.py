#!/usr/bin/env python3
"""Draws the program's icon, a white tick on a blue rounded square, and writes Verif.ico
with the three 32 x 32 images Windows picks from: 8, 24 and 32 bits per pixel."""

import struct
import sys
from pathlib import Path

SIZE = 32
BLUE = (0x1F, 0x5F, 0xB4)
DARK = (0x12, 0x3A, 0x70)
WHITE = (0xFF, 0xFF, 0xFF)


def inside_rounded_square(x, y, margin=1, radius=6):
    lo, hi = margin, SIZE - 1 - margin
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    qx, qy = ax + t * dx, ay + t * dy
    return ((px - qx) ** 2 + (py - qy) ** 2) ** 0.5


def pixel(x, y):
    """Colour at (x, y), top-down, or None where the icon is transparent."""
    if not inside_rounded_square(x, y):
        return None
    if not inside_rounded_square(x, y, margin=2):
        return DARK
    cx, cy = x + 0.5, y + 0.5
    tick = min(distance_to_segment(cx, cy, 8, 16.5, 13.5, 22),
               distance_to_segment(cx, cy, 13.5, 22, 24, 10))
    return WHITE if tick <= 2.2 else BLUE


def and_mask(rows):
    out = bytearray()
    for row in rows:
        bits = 0
        for x, colour in enumerate(row):
            if colour is None:
                bits |= 1 << (SIZE - 1 - x)
        out += struct.pack(">I", bits)
    return bytes(out)


def dib(bits_per_pixel, rows):
    palette = b""
    colours = 0
    if bits_per_pixel == 8:
        # The header counts the four colours the image uses, and the table holds only those:
        # a full table of 256 would add a kilobyte of black to the exe.
        entries = [(0, 0, 0), BLUE, DARK, WHITE]
        palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in entries)
        colours = len(entries)
    xor = bytearray()
    for row in reversed(rows):  # DIBs are stored bottom-up
        for colour in row:
            if bits_per_pixel == 8:
                xor.append(0 if colour is None else [BLUE, DARK, WHITE].index(colour) + 1)
            else:
                r, g, b = colour or (0, 0, 0)
                xor += bytes((b, g, r))
                if bits_per_pixel == 32:
                    xor.append(0 if colour is None else 0xFF)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, bits_per_pixel, 0,
                         len(xor) + SIZE * 4, 0, 0, colours, 0)
    return header + palette + bytes(xor) + and_mask(list(reversed(rows)))


def main():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    images = [dib(bpp, rows) for bpp in (8, 24, 32)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for bpp, image in zip((8, 24, 32), images):
        out += struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, bpp, len(image), offset)
        offset += len(image)
    out += b"".join(images)
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("Verif.ico")
    target.write_bytes(out)


if __name__ == "__main__":
    main()
