#!/usr/bin/python3
"""Draws shapes with cairo and writes the A8 coverage, row by row without padding, to standard output.

Commands come one per line on standard input:
  size W H | move X Y | line X Y | curve X1 Y1 X2 Y2 X Y | arc CX CY R A0 A1 | close
  width W | cap butt|round|square | join miter|round|bevel | miterlimit L | fill | stroke
Each fill or stroke clears the path, as the canvas tests expect. Every `size` starts a new surface; the surfaces
are written one after the other.
"""
import sys

import cairo

surface = None
ctx = None
out = bytearray()


def flush():
    surface.flush()
    data = surface.get_data()
    stride, width = surface.get_stride(), surface.get_width()
    for y in range(surface.get_height()):
        out.extend(data[y * stride:y * stride + width])


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    op, args = words[0], [float(w) if w[0] in "-.0123456789" else w for w in words[1:]]
    if op == "size":
        if surface is not None:
            flush()
        surface = cairo.ImageSurface(cairo.FORMAT_A8, int(args[0]), int(args[1]))
        ctx = cairo.Context(surface)
    elif op == "move":
        ctx.move_to(*args)
    elif op == "line":
        ctx.line_to(*args)
    elif op == "curve":
        ctx.curve_to(*args)
    elif op == "arc":
        ctx.arc(*args)
    elif op == "close":
        ctx.close_path()
    elif op == "width":
        ctx.set_line_width(args[0])
    elif op == "cap":
        ctx.set_line_cap({"butt": cairo.LINE_CAP_BUTT, "round": cairo.LINE_CAP_ROUND,
                          "square": cairo.LINE_CAP_SQUARE}[args[0]])
    elif op == "join":
        ctx.set_line_join({"miter": cairo.LINE_JOIN_MITER, "round": cairo.LINE_JOIN_ROUND,
                           "bevel": cairo.LINE_JOIN_BEVEL}[args[0]])
    elif op == "miterlimit":
        ctx.set_miter_limit(args[0])
    elif op == "fill":
        ctx.fill()
    elif op == "stroke":
        ctx.stroke()
    else:
        sys.exit("unknown command " + op)

if surface is not None:
    flush()
sys.stdout.buffer.write(bytes(out))
