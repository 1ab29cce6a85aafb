#!/usr/bin/python3
"""Writes the fonts of the canvas text tests into OUTDIR: small fonts of known shapes, and damaged fonts.

  make_fonts.py OUTDIR [DEJAVU]

shapes.ttf   upem 1000, typo ascender 800, descender -200:
             'B' a 500 x 700 square from the origin, advance 600;
             'O' one contour of four off-curve points only;
             'Q' a contour that starts with an off-curve point;
             'H' a composite of 'B' at scale 0.5, offset (100, 100).
hostile.ttf  'B' as above; 'S' a composite of itself; 'C' and 'D' composites of each other; 'F' a composite
             fanning out 64 ways over five levels (a billion leaves); 'P' a composite placed by point matching
             after one component 'B'.
From DejaVu Sans, when given: no_os2.ttf (OS/2 removed), truncated.ttf (the file cut at 60 %),
short_glyf.ttf (the glyf record says half its length), bad_cmap.ttf (cmap counts far too large).
"""
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent, GlyphCoordinates

out = sys.argv[1]


def square():
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((0, 700))
    pen.lineTo((500, 700))
    pen.lineTo((500, 0))
    pen.closePath()
    return pen.glyph()


def raw(points, flags, ends):
    g = Glyph()
    g.coordinates = GlyphCoordinates(points)
    g.flags = bytearray(flags)
    g.endPtsOfContours = ends
    g.numberOfContours = len(ends)
    g.program = ttProgram.Program()
    g.program.fromBytecode(b"")
    return g


def composite(parts):
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, x, y, scale in parts:
        c = GlyphComponent()
        c.glyphName, c.x, c.y, c.flags = name, x, y, 0
        if scale is not None:
            c.transform = [[scale, 0], [0, scale]]
        g.components.append(c)
    return g


def build(path, glyphs, cmap, recalc=True):
    order = [".notdef"] + [n for n in glyphs if n != ".notdef"]
    fb = FontBuilder(1000, isTTF=True)
    fb.font.recalcBBoxes = recalc
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    glyphs = dict(glyphs)
    glyphs.setdefault(".notdef", square())
    fb.setupGlyf(glyphs, calcGlyphBounds=recalc)
    # The left side bearing is xMin, as in real fonts (FreeType places outlines by it).
    fb.setupHorizontalMetrics({n: (600, getattr(fb.font["glyf"][n], "xMin", 0) if recalc else 0) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupNameTable({"familyName": "CanvasTest", "styleName": "Regular"})
    fb.setupPost()
    if not recalc:
        for name in order:
            g = fb.font["glyf"][name]
            g.xMin = g.yMin = 0
            g.xMax = g.yMax = 700
    fb.save(path)


# Off-curve only: a rounded diamond; the off-curve start: a 'D'-like shape starting at a control point.
offOnly = raw([(250, 0), (500, 350), (250, 700), (0, 350)], [0, 0, 0, 0], [3])
offStart = raw([(500, 700), (0, 700), (0, 0), (500, 0)], [0, 1, 1, 1], [3])
build(out + "/shapes.ttf",
      {"B": square(), "O": offOnly, "Q": offStart, "H": composite([("B", 100, 100, 0.5)])},
      {ord("B"): "B", ord("O"): "O", ord("Q"): "Q", ord("H"): "H"})

fan = {"B": square(), "S": composite([("S", 0, 0, None)]), "C": composite([("D", 10, 0, None)]),
       "D": composite([("C", 10, 0, None)])}
previous = "B"
for level in range(5):
    name = "F%d" % level
    fan[name] = composite([(previous, 0, 0, None)] * 64)
    previous = name
matched = composite([("B", 0, 0, None), ("B", 0, 0, None)])
fan["P"] = matched
build(out + "/hostile.ttf", fan,
      {ord("B"): "B", ord("S"): "S", ord("C"): "C", ord("F"): "F4", ord("P"): "P"}, recalc=False)
# The second component of 'P' is placed by matching points: clear ARGS_ARE_XY_VALUES in the file itself.
font = TTFont(out + "/hostile.ttf")
gid = font.getGlyphID("P")
data = bytearray(open(out + "/hostile.ttf", "rb").read())


def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    result = {}
    for i in range(count):
        rec = 12 + 16 * i
        tag = bytes(data[rec:rec + 4]).decode("latin-1")
        offset, length = struct.unpack(">II", data[rec + 8:rec + 16])
        result[tag] = (rec, offset, length)
    return result


t = tables(data)
long_loca = struct.unpack(">h", data[t["head"][1] + 50:t["head"][1] + 52])[0] != 0
loca = t["loca"][1]
start = struct.unpack(">I", data[loca + 4 * gid:loca + 4 * gid + 4])[0] if long_loca else \
    2 * struct.unpack(">H", data[loca + 2 * gid:loca + 2 * gid + 2])[0]
glyph = t["glyf"][1] + start
first_flags = struct.unpack(">H", data[glyph + 10:glyph + 12])[0]
second = glyph + 10 + (8 if first_flags & 1 else 6)
flags = struct.unpack(">H", data[second:second + 2])[0]
data[second:second + 2] = struct.pack(">H", flags & ~0x0002)
open(out + "/hostile.ttf", "wb").write(bytes(data))

if len(sys.argv) > 2:
    dejavu = sys.argv[2]
    f = TTFont(dejavu)
    del f["OS/2"]
    f.save(out + "/no_os2.ttf")
    data = bytearray(open(dejavu, "rb").read())
    open(out + "/truncated.ttf", "wb").write(bytes(data[:len(data) * 6 // 10]))
    t = tables(data)
    short = bytearray(data)
    rec, offset, length = t["glyf"]
    short[rec + 12:rec + 16] = struct.pack(">I", length // 2)
    open(out + "/short_glyf.ttf", "wb").write(bytes(short))
    bad = bytearray(data)
    cmap = t["cmap"][1]
    count = struct.unpack(">H", bad[cmap + 2:cmap + 4])[0]
    for i in range(count):
        sub = cmap + struct.unpack(">I", bad[cmap + 8 + 8 * i:cmap + 12 + 8 * i])[0]
        fmt = struct.unpack(">H", bad[sub:sub + 2])[0]
        if fmt == 4:
            bad[sub + 6:sub + 8] = struct.pack(">H", 0xFFFE)
        elif fmt == 12:
            bad[sub + 12:sub + 16] = struct.pack(">I", 0x7FFFFFFF)
    open(out + "/bad_cmap.ttf", "wb").write(bytes(bad))
