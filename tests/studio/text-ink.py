#!/usr/bin/python3
"""Whether a screenshot of one line of light text on a dark, smooth background keeps every stroke of it.

    text-ink.py SHOT FONT SIZE TEXT

SHOT holds the line (and nothing else that is light) on a background that changes slowly from column to column;
FONT is the TrueType face the text was drawn with, SIZE its size as the UI library means it (the face's ascent to
descent, in pixels). FreeType, through ImageMagick, draws each character of TEXT at that size, placed by the face's
own advances, as the UI places them; the shot's ink must stand wherever FreeType's does, glyph by glyph: along each
row and each column of a glyph's box (with a pixel either side, for the two renderers' rounding), the shot has at
least half of FreeType's ink. A stroke the UI loses (the bar of an "e", which then reads as a "c") leaves a row of
FreeType's ink with a fifth or less of it in the shot. Prints what each glyph keeps; exits 1 when a glyph lost a
stroke, 2 when the shot or the face cannot be read.
"""
import struct
import subprocess
import sys

# The least of FreeType's ink that the shot keeps near each of its inked pixels: a stroke the UI steps over keeps a
# fifth of it or less, a blend that spreads an edge over a neighbouring pixel half or more.
KEPT = 0.4
# Pixels with less of FreeType's ink near them (faint edges) say nothing of a stroke.
NEAR_INK = 0.12
# The UI's text colour (0.9 grey): a pixel that the glyph covers fully.
TEXT_LEVEL = 230.0


def gray_pixels(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True)
    width, height = (int(v) for v in size.stdout.split()[:2])
    raw = subprocess.run(["convert", path, "-colorspace", "gray", "-depth", "8", "gray:-"], capture_output=True,
                         check=True).stdout
    if len(raw) != width * height:
        raise ValueError(f"{path}: {len(raw)} bytes for {width} x {height}")
    return width, height, raw


class Face:
    """The metrics of a TrueType face that the UI library places glyphs by."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        count = struct.unpack_from(">H", self.data, 4)[0]
        self.tables = {}
        for i in range(count):
            tag, _, offset, length = struct.unpack_from(">4sIII", self.data, 12 + 16 * i)
            self.tables[tag.decode("latin-1")] = (offset, length)
        head = self.tables["head"][0]
        self.units_per_em = struct.unpack_from(">H", self.data, head + 18)[0]
        hhea = self.tables["hhea"][0]
        self.ascent, self.descent = struct.unpack_from(">hh", self.data, hhea + 4)
        self.metrics_count = struct.unpack_from(">H", self.data, hhea + 34)[0]
        self.cmap = self._unicode_map()

    def _unicode_map(self):
        base = self.tables["cmap"][0]
        count = struct.unpack_from(">H", self.data, base + 2)[0]
        for i in range(count):
            platform, encoding, offset = struct.unpack_from(">HHI", self.data, base + 4 + 8 * i)
            at = base + offset
            if (platform, encoding) in ((3, 1), (0, 3)) and struct.unpack_from(">H", self.data, at)[0] == 4:
                return self._format4(at)
        raise ValueError("no Unicode cmap of format 4")

    def _format4(self, at):
        segments = struct.unpack_from(">H", self.data, at + 6)[0] // 2
        ends = struct.unpack_from(f">{segments}H", self.data, at + 14)
        starts = struct.unpack_from(f">{segments}H", self.data, at + 16 + 2 * segments)
        deltas = struct.unpack_from(f">{segments}h", self.data, at + 16 + 4 * segments)
        range_at = at + 16 + 6 * segments
        offsets = struct.unpack_from(f">{segments}H", self.data, range_at)
        mapping = {}
        for s in range(segments):
            for c in range(starts[s], ends[s] + 1):
                if c == 0xFFFF:
                    continue
                if offsets[s] == 0:
                    glyph = (c + deltas[s]) & 0xFFFF
                else:
                    where = range_at + 2 * s + offsets[s] + 2 * (c - starts[s])
                    glyph = struct.unpack_from(">H", self.data, where)[0]
                    glyph = (glyph + deltas[s]) & 0xFFFF if glyph else 0
                mapping[c] = glyph
        return mapping

    def advance(self, char):
        glyph = self.cmap.get(ord(char), 0)
        hmtx = self.tables["hmtx"][0]
        index = min(glyph, self.metrics_count - 1)
        return struct.unpack_from(">H", self.data, hmtx + 4 * index)[0]


def freetype_glyph(font, em, char, width, height, x, baseline):
    """FreeType's coverage (0 to 1) of `char` with its origin at (x, baseline) of a width x height canvas; x to a
    quarter of a pixel (drawn four times the size, each pixel the mean of its 4 x 4)."""
    text = char.replace("\\", "\\\\").replace("%", "%%")
    if text in ("@", "'"):
        text = "\\" + text
    # Unhinted, as the UI library rasterises (ImageMagick's own default lets FreeType hint).
    raw = subprocess.run(["convert", "-size", f"{4 * width}x{4 * height}", "xc:black", "-set", "type:hinting", "off",
                          "-font", font, "-pointsize", f"{4 * em:.4f}", "-fill", "white", "-annotate",
                          f"+{int(round(4 * x))}+{4 * baseline}", text, "-scale", "25%", "-colorspace", "gray",
                          "-depth", "8", "gray:-"], capture_output=True, check=True).stdout
    return [[raw[y * width + i] / 255.0 for i in range(width)] for y in range(height)]


def correlate(a, b):
    """The shift s of b against a (b[i + s] matching a[i]) at which the two profiles overlap most."""
    best, best_at = -1.0, 0
    for s in range(-len(a), len(b)):
        total = 0.0
        for i, v in enumerate(a):
            if 0 <= i + s < len(b) and v:
                total += v * b[i + s]
        if total > best:
            best, best_at = total, s
    return best_at


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    shot, font, size, text = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
    try:
        width, height, raw = gray_pixels(shot)
        face = Face(font)
    except (OSError, ValueError, subprocess.CalledProcessError, struct.error, KeyError) as error:
        print(f"cannot read: {error}")
        return 2

    # The shot's ink: each pixel's light above its column's background (the column's median), against the text's.
    ink = [[0.0] * width for _ in range(height)]
    for x in range(width):
        column = sorted(raw[y * width + x] for y in range(height))
        background = column[height // 2]
        span = TEXT_LEVEL - background
        if span < 40:
            print(f"the background at column {x} ({background}) is too light for the text")
            return 2
        for y in range(height):
            ink[y][x] = min(1.0, max(0.0, (raw[y * width + x] - background) / span))

    # FreeType's glyphs, each at the pen position the face's advances give, on a canvas of the shot's height.
    scale = size / (face.ascent - face.descent)
    em = size * face.units_per_em / (face.ascent - face.descent)
    pad = int(size)
    baseline = int(round(face.ascent * scale)) + 2
    pens, pen = [], 0.0
    for char in text:
        pens.append(pen)
        pen += face.advance(char) * scale
    canvas = int(pen) + 2 * pad
    rows = baseline + int(size)
    glyphs = []
    try:
        for char, at in zip(text, pens):
            glyphs.append(freetype_glyph(font, em, char, canvas, rows, pad + at, baseline))
    except subprocess.CalledProcessError as error:
        print(f"FreeType's rendering failed: {error}")
        return 2
    reference = [[min(1.0, sum(g[y][x] for g in glyphs)) for x in range(canvas)] for y in range(rows)]

    # Where the line sits in the shot: the offsets at which the two line up best across and down, then the best
    # of the shifts a pixel around them.
    dx = correlate([sum(reference[y][x] for y in range(rows)) for x in range(canvas)],
                   [sum(ink[y][x] for y in range(height)) for x in range(width)])
    dy = correlate([sum(row) for row in reference], [sum(row) for row in ink])

    def shot_at(x, y):
        return ink[y][x] if 0 <= x < width and 0 <= y < height else 0.0

    inked = [(x, y) for y in range(rows) for x in range(canvas) if reference[y][x] > 0.0]
    dx, dy = max(((dx + i, dy + j) for i in (-1, 0, 1) for j in (-1, 0, 1)),
                 key=lambda d: sum(min(reference[y][x], shot_at(x + d[0], y + d[1])) for x, y in inked))

    def near(image, x, y):
        """The ink within a pixel of (x, y), on a tent: the two renderers place a glyph a fraction of a pixel apart."""
        return sum(w * image(x + i, y + j) for i, wi in ((-1, 1), (0, 2), (1, 1)) for j, wj in ((-1, 1), (0, 2), (1, 1))
                   for w in (wi * wj / 16.0,))

    def reference_at(x, y):
        return reference[y][x] if 0 <= x < canvas and 0 <= y < rows else 0.0

    def shot_near(x, y, shift=(0, 0)):
        return near(shot_at, x + dx + shift[0], y + dy + shift[1])

    # The shot's light for FreeType's coverage: its median ratio where FreeType's ink is strong (the screen's
    # gamma and the text's colour make it more than 1).
    ratios = sorted(shot_near(x, y) / near(reference_at, x, y) for y in range(rows) for x in range(canvas)
                    if near(reference_at, x, y) >= 0.2)
    if not ratios or ratios[len(ratios) // 2] <= 0.0:
        print(f"no text in the shot where FreeType draws {text!r}")
        return 1
    gain = ratios[len(ratios) // 2]

    # Each glyph where it lines up best a pixel around the line's place: FreeType's glyphs stand on whole pixels,
    # the UI's between them.
    owners = [lambda x, y, g=g: g[y][x] if 0 <= x < canvas and 0 <= y < rows else 0.0 for g in glyphs]
    shifts = []
    for g in glyphs:
        own = [(x, y) for y in range(rows) for x in range(canvas) if g[y][x] > 0.0]
        shifts.append(max(((i, j) for i in (-1, 0, 1) for j in (-1, 0, 1)),
                          key=lambda d: (sum(min(gain * g[y][x], shot_at(x + dx + d[0], y + dy + d[1]))
                                             for x, y in own), -abs(d[0]) - abs(d[1]))))

    # Each of FreeType's inked pixels belongs to the glyph with the most ink near it; each glyph's weakest pixel.
    weakest = [1.0] * len(text)
    where = [None] * len(text)
    for y in range(-1, rows + 1):
        for x in range(-1, canvas + 1):
            wanted = near(reference_at, x, y)
            if wanted < NEAR_INK:
                continue
            owner = max(range(len(text)), key=lambda i: near(owners[i], x, y))
            kept = shot_near(x, y, shifts[owner]) / (gain * wanted)
            if kept < weakest[owner]:
                weakest[owner], where[owner] = kept, (x - pad - int(pens[owner]), y - baseline)

    failed = []
    read = ""
    for i, char in enumerate(text):
        if where[i] is None:
            read += char
            continue
        at = f"{where[i][0]:+d}, {where[i][1]:+d} px from its origin"
        print(f"  {char!r}: {100 * min(weakest[i], 1.0):3.0f} % of FreeType's ink where it keeps least ({at})")
        read += char if weakest[i] >= KEPT else "?"
        if weakest[i] < KEPT:
            failed.append(f"{char!r} ({100 * weakest[i]:.0f} % at {at})")
    print(f"the shot reads {read!r} (FreeType's glyphs at {size:g} px, the shot's light {gain:.2f} times their "
          f"coverage; ? where a stroke is lost)")
    if failed:
        print("strokes lost: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
