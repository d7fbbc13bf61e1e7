#!/usr/bin/env python3
# Regenerate with: python3 app/icon/make_icon.py --png   (writes relaytap.ico and relaytap.png here)
"""Draws the program's icon: a pressed button on one window, wired to a lit button on another."""

import argparse
import os
import struct
import zlib

SIZE = 32

# The sixteen colours every display has, in the order icon palettes list them.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, NAVY, TEAL, SILVER, GREY, RED, YELLOW, WHITE = 0, 4, 6, 7, 8, 9, 11, 15
CLEAR = None

POINTER = [
    "X....",
    "XX...",
    "XWX..",
    "XWWX.",
    "XWWWX",
    "XWWXX",
    "XWX..",
    "XX...",
]


def draw():
    px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = c

    def window(x0, y0, x1, y1, title):
        fill(x0, y0, x1, y1, BLACK)
        fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, SILVER)
        fill(x0 + 1, y0 + 1, x1 - 1, y0 + 3, title)
        fill(x1 - 4, y0 + 2, x1 - 3, y0 + 2, WHITE)  # close box

    def button(x0, y0, x1, y1, face, pressed):
        light, dark = (GREY, face) if pressed else (WHITE, GREY)
        fill(x0, y0, x1, y1, BLACK)
        fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, dark)
        fill(x0 + 1, y0 + 1, x1 - 2, y1 - 2, light)
        fill(x0 + 2, y0 + 2, x1 - 2, y1 - 2, face)

    # The window that is clicked, behind; its button is held down under the pointer.
    window(0, 1, 19, 18, TEAL)
    button(2, 7, 12, 13, SILVER, pressed=True)

    # The window whose button is tapped, in front; its button lights up.
    window(14, 12, 31, 30, NAVY)
    button(21, 20, 29, 26, YELLOW, pressed=False)

    # The wire between them: down out of the first window, across into the second.
    fill(4, 14, 5, 24, RED)
    fill(4, 23, 16, 24, RED)
    for i in range(4):  # arrowhead pointing at the lit button
        fill(17 + i, 20 + i, 17 + i, 27 - i, RED)

    # The mouse pointer, tip on the pressed button.
    for dy, row in enumerate(POINTER):
        for dx, c in enumerate(row):
            if c != ".":
                px[10 + dy][9 + dx] = BLACK if c == "X" else WHITE
    return px


def ico(px):
    """One 32 x 32 image at 4 bits a pixel, then its 1-bit mask; rows bottom-up, padded to 4."""
    colour = b"".join(
        bytes((row[x] or 0) << 4 | (row[x + 1] or 0) for x in range(0, SIZE, 2))
        for row in reversed(px))
    mask = b"".join(
        sum((c is CLEAR) << (31 - x) for x, c in enumerate(row)).to_bytes(4, "big")
        for row in reversed(px))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0,
                         len(colour) + len(mask), 0, 0, 16, 0)
    image = header + palette + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + image


def png(px, scale):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data))

    side = SIZE * scale
    rows = []
    for row in px:
        line = b"".join(
            (bytes(PALETTE[c]) + b"\xff" if c is not CLEAR else b"\0\0\0\0") * scale for c in row)
        rows += [b"\0" + line] * scale  # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--png", action="store_true", help="also write relaytap.png")
    parser.add_argument("--scale", type=int, default=2, help="PNG pixels per icon pixel")
    parser.add_argument("--out", default=here, help="folder to write into")
    args = parser.parse_args()

    px = draw()
    with open(os.path.join(args.out, "relaytap.ico"), "wb") as f:
        f.write(ico(px))
    if args.png:
        with open(os.path.join(args.out, "relaytap.png"), "wb") as f:
            f.write(png(px, args.scale))


if __name__ == "__main__":
    main()
