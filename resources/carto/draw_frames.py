#!/usr/bin/env python3
"""Draws the info panels' frame images (8-bit RGBA PNGs) from signed distances, with one pixel of smoothing.

Usage: draw_frames.py OUTPUT_DIR

The mesh of each panel type cuts its image at fixed texture coordinates (corners and tails keep their size, the
bands between them stretch), so every shape below keeps its rounded corners and tails inside the fixed cells:
  frame_nine.png  180 x 180   cut at the middle both ways (types 201, 205, 206, 207)
  frame_202.png  1024 x 336   columns cut at 90 and 784 (an arrow pointing right)
  frame_203.png  1024 x 749   columns at 66, 784; rows at 66, 522 from the top (a tail at the bottom right)
  frame_204.png  1024 x 749   columns at 66, 460, 564, 958 in the bottom band (a tail in the middle)
  frame_200.png  1024 x 512   one quad (a board with a footer band)
"""
import math
import os
import struct
import sys
import zlib


def png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    temp = path + ".tmp"
    with open(temp, "wb") as f:
        f.write(data)
    os.replace(temp, path)


def rounded_box(px, py, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def polygon(px, py, pts):
    d = float("inf")
    inside = False
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[i - 1]
        ex, ey = bx - ax, by - ay
        wx, wy = px - ax, py - ay
        t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        d = min(d, math.hypot(wx - ex * t, wy - ey * t))
        if (ay > py) != (by > py) and px < (bx - ax) * (py - ay) / (by - ay) + ax:
            inside = not inside
    return -d if inside else d


def draw(path, width, height, distance, fill, outline, line):
    rows = []
    for y in range(height):
        row = bytearray(width * 4)
        for x in range(width):
            d = distance(x + 0.5, y + 0.5)
            cover = min(max(0.5 - d, 0.0), 1.0)
            if cover <= 0.0:
                continue
            inner = min(max(0.5 - (d + line), 0.0), 1.0)
            colour = [outline[i] + (fill[i] - outline[i]) * inner for i in range(4)]
            row[x * 4:x * 4 + 4] = bytes([int(round(c)) for c in colour[:3]] + [int(round(colour[3] * cover))])
        rows.append(row)
    png(path, width, height, rows)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    slate = (30, 42, 58, 230)
    white = (255, 255, 255, 255)
    draw(os.path.join(out, "frame_nine.png"), 180, 180,
         lambda x, y: rounded_box(x, y, 4, 4, 176, 176, 56), slate, white, 6)
    arrow = [(150, 8), (784, 8), (1016, 168), (784, 328), (150, 328)]
    draw(os.path.join(out, "frame_202.png"), 1024, 336,
         lambda x, y: min(rounded_box(x, y, 8, 8, 300, 328, 60), polygon(x, y, arrow)),
         (22, 78, 140, 235), white, 8)
    tail_right = [(820, 540), (990, 540), (1018, 745)]
    draw(os.path.join(out, "frame_203.png"), 1024, 749,
         lambda x, y: min(rounded_box(x, y, 6, 6, 1018, 562, 40), polygon(x, y, tail_right)),
         slate, white, 6)
    tail_middle = [(466, 540), (558, 540), (512, 745)]
    draw(os.path.join(out, "frame_204.png"), 1024, 749,
         lambda x, y: min(rounded_box(x, y, 6, 6, 1018, 562, 40), polygon(x, y, tail_middle)),
         slate, white, 6)

    cream = (250, 243, 226, 255)
    brown = (104, 73, 22, 255)

    def board(x, y):
        return rounded_box(x, y, 8, 8, 1016, 504, 48)

    rows = []
    for y in range(512):
        row = bytearray(1024 * 4)
        for x in range(1024):
            d = board(x + 0.5, y + 0.5)
            cover = min(max(0.5 - d, 0.0), 1.0)
            if cover <= 0.0:
                continue
            inner = min(max(0.5 - (d + 10), 0.0), 1.0)
            # The footer band under the text, as deep as the style's bottom border.
            footer = 1.0 if y >= 420 else 0.0
            base = brown if footer else cream
            colour = [brown[i] + (base[i] - brown[i]) * inner for i in range(3)]
            row[x * 4:x * 4 + 4] = bytes([int(round(c)) for c in colour] + [int(round(255 * cover))])
        rows.append(row)
    png(os.path.join(out, "frame_200.png"), 1024, 512, rows)


if __name__ == "__main__":
    main()
