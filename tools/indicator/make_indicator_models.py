#!/usr/bin/python3
"""The studio's own navigation-indicator models: one binary glTF 2.0 file per model the indicator template names,
each a simple solid of one colour whose shape says what the indicator means (a ground mark, a turn arrow, a level
change, a destination pin, a route dot, a text plate).

  make_indicator_models.py --list TEMPLATE     prints the model paths the template names, one a line
  make_indicator_models.py TEMPLATE FOLDER     writes every named model under FOLDER at its path

Metres; +Y is up and -Z is ahead (the way the viewer walks), so upright signs face +Z, towards the viewer, and
ground marks lie on y = 0. The output depends only on this script: the same bytes on every build. Only Python's
standard library is used."""

import json
import math
import os
import struct
import sys


def template_paths(template):
    """The "asset" texts of every section's models, in the document's order. Keys carry schema annotations
    ("models$$!a", "asset##file%filters:gltf|glb;"): only the name before them counts."""
    def bare(key):
        return key.split("##")[0].split("$$")[0]

    paths = []
    with open(template, encoding="utf-8") as f:
        document = json.load(f)
    for section in ("ground", "turnspot", "indoor", "nextstep"):
        members = {bare(k): v for k, v in document.get(section, {}).items()}
        for model in members.get("models", []):
            fields = {bare(k): v for k, v in model.items()}
            if isinstance(fields.get("asset"), str) and fields["asset"] not in paths:
                paths.append(fields["asset"])
    return paths


# --- Geometry -------------------------------------------------------------------------------------------------


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def unit(v):
    n = math.sqrt(dot(v, v))
    return tuple(x / n for x in v)


class Mesh:
    """Triangles with a normal at every corner. Flat faces get vertices of their own, so edges stay sharp."""

    def __init__(self):
        self.positions = []
        self.normals = []
        self.indices = []

    def vertex(self, p, n):
        self.positions.append(tuple(float(x) for x in p))
        self.normals.append(unit(n))
        return len(self.positions) - 1

    def triangle(self, a, b, c):
        self.indices.extend((a, b, c))

    def face(self, corners, normal):
        """A flat convex polygon facing `normal`; its winding is turned to match."""
        if dot(cross(sub(corners[1], corners[0]), sub(corners[2], corners[0])), normal) < 0:
            corners = corners[::-1]
        first = [self.vertex(p, normal) for p in corners]
        for i in range(1, len(first) - 1):
            self.triangle(first[0], first[i], first[i + 1])

    def triangles_facing(self, corners, triangles, normal):
        """A flat polygon given as triangles over its corners, facing `normal`."""
        ids = [self.vertex(p, normal) for p in corners]
        for a, b, c in triangles:
            pa, pb, pc = corners[a], corners[b], corners[c]
            if dot(cross(sub(pb, pa), sub(pc, pa)), normal) < 0:
                b, c = c, b
            self.triangle(ids[a], ids[b], ids[c])


def signed_area(poly):
    return 0.5 * sum(poly[i][0] * poly[(i + 1) % len(poly)][1] - poly[(i + 1) % len(poly)][0] * poly[i][1]
                     for i in range(len(poly)))


def ear_clip(poly):
    """Triangles of a simple counter-clockwise polygon, as index triples."""
    def inside(p, a, b, c):
        def side(u, v, w):
            return (v[0] - u[0]) * (w[1] - u[1]) - (v[1] - u[1]) * (w[0] - u[0])
        return side(a, b, p) >= 0 and side(b, c, p) >= 0 and side(c, a, p) >= 0

    left = list(range(len(poly)))
    triangles = []
    while len(left) > 3:
        for k in range(len(left)):
            i, j, m = left[k - 1], left[k], left[(k + 1) % len(left)]
            a, b, c = poly[i], poly[j], poly[m]
            if (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) <= 1e-12:
                continue  # reflex or straight: no ear
            if any(inside(poly[q], a, b, c) for q in left if q not in (i, j, m)):
                continue
            triangles.append((i, j, m))
            del left[k]
            break
        else:
            raise ValueError("the outline is not a simple polygon")
    triangles.append(tuple(left))
    return triangles


def extrude(mesh, outline, to3d, depth, normal3d):
    """A prism over a 2D outline: `to3d(u, v, w)` places outline point (u, v) at height w (0 to depth) along
    `normal3d`, the direction of the outline's front face."""
    if signed_area(outline) < 0:
        outline = outline[::-1]
    triangles = ear_clip(outline)
    back = tuple(-x for x in normal3d)
    mesh.triangles_facing([to3d(u, v, depth) for u, v in outline], triangles, normal3d)
    mesh.triangles_facing([to3d(u, v, 0.0) for u, v in outline], triangles, back)
    for i in range(len(outline)):
        (u0, v0), (u1, v1) = outline[i], outline[(i + 1) % len(outline)]
        out = unit(sub(to3d(u0 + (v1 - v0), v0 - (u1 - u0), 0.0), to3d(u0, v0, 0.0)))
        mesh.face([to3d(u0, v0, 0.0), to3d(u1, v1, 0.0), to3d(u1, v1, depth), to3d(u0, v0, depth)], out)


def on_ground(thickness):
    """Outline (u, v) lies on the ground, u to the right and v ahead (-Z), raised by `thickness`."""
    return (lambda u, v, w: (u, w, -v)), thickness, (0.0, 1.0, 0.0)


def upright(thickness):
    """Outline (u, v) stands facing the viewer, u to the right and v up, `thickness` deep, centred on z = 0."""
    return (lambda u, v, w: (u, v, w - thickness / 2)), thickness, (0.0, 0.0, 1.0)


def prism(mesh, outline, placement):
    to3d, depth, normal = placement
    extrude(mesh, outline, to3d, depth, normal)


def sphere(mesh, centre, radius, rings=12, segments=24):
    cx, cy, cz = centre
    rows = []
    for r in range(1, rings):
        phi = math.pi * r / rings
        row = []
        for s in range(segments):
            theta = 2 * math.pi * s / segments
            n = (math.sin(phi) * math.cos(theta), math.cos(phi), math.sin(phi) * math.sin(theta))
            row.append(mesh.vertex((cx + radius * n[0], cy + radius * n[1], cz + radius * n[2]), n))
        rows.append(row)
    top = mesh.vertex((cx, cy + radius, cz), (0.0, 1.0, 0.0))
    bottom = mesh.vertex((cx, cy - radius, cz), (0.0, -1.0, 0.0))
    for s in range(segments):
        t = (s + 1) % segments
        mesh.triangle(top, rows[0][t], rows[0][s])
        mesh.triangle(bottom, rows[-1][s], rows[-1][t])
        for r in range(len(rows) - 1):
            a, b, c, d = rows[r][s], rows[r][t], rows[r + 1][t], rows[r + 1][s]
            mesh.triangle(a, b, c)
            mesh.triangle(a, c, d)


def cone_down(mesh, height, radius, segments=24):
    """A cone standing on its tip at the origin, its open base `height` up (the pin's head closes it)."""
    slant = math.hypot(height, radius)
    ring = []
    for s in range(segments):
        theta = 2 * math.pi * s / segments
        n = (height * math.cos(theta) / slant, -radius / slant, height * math.sin(theta) / slant)
        ring.append(mesh.vertex((radius * math.cos(theta), height, radius * math.sin(theta)), n))
    for s in range(segments):
        t = (s + 1) % segments
        theta = 2 * math.pi * (s + 0.5) / segments
        n = (height * math.cos(theta) / slant, -radius / slant, height * math.sin(theta) / slant)
        tip = mesh.vertex((0.0, 0.0, 0.0), n)
        mesh.triangle(tip, ring[s], ring[t])


def ring_on_ground(mesh, inner, outer, thickness, segments=48):
    """A flat annulus on the ground, centred on the origin."""
    for s in range(segments):
        a, b = 2 * math.pi * s / segments, 2 * math.pi * (s + 1) / segments
        ia, ib = (inner * math.cos(a), inner * math.sin(a)), (inner * math.cos(b), inner * math.sin(b))
        oa, ob = (outer * math.cos(a), outer * math.sin(a)), (outer * math.cos(b), outer * math.sin(b))
        for y, n in ((thickness, (0.0, 1.0, 0.0)), (0.0, (0.0, -1.0, 0.0))):
            mesh.face([(ia[0], y, ia[1]), (oa[0], y, oa[1]), (ob[0], y, ob[1]), (ib[0], y, ib[1])], n)
        mid = (a + b) / 2
        out = (math.cos(mid), 0.0, math.sin(mid))
        mesh.face([(oa[0], 0.0, oa[1]), (ob[0], 0.0, ob[1]), (ob[0], thickness, ob[1]), (oa[0], thickness, oa[1])],
                  out)
        mesh.face([(ia[0], 0.0, ia[1]), (ib[0], 0.0, ib[1]), (ib[0], thickness, ib[1]), (ia[0], thickness, ia[1])],
                  tuple(-x for x in out))


# --- Outlines (u to the right, v ahead or up) ----------------------------------------------------------------


def arrow(length, shaft, head, head_length):
    """A straight arrow from v = 0 to v = length, pointing to +v."""
    s, h, neck = shaft / 2, head / 2, length - head_length
    return [(-s, 0.0), (s, 0.0), (s, neck), (h, neck), (0.0, length), (-h, neck), (-s, neck)]


def bent_arrow_left(rise, reach, shaft, head, head_length):
    """A shaft up from the bottom that turns left and ends in a head pointing to -u."""
    s, h = shaft / 2, head / 2
    tip = -reach
    neck = tip + head_length
    return [(-s, 0.0), (s, 0.0), (s, rise + s), (neck, rise + s), (neck, rise + h), (tip, rise),
            (neck, rise - h), (neck, rise - s), (-s, rise - s)]


def mirrored(outline):
    return [(-u, v) for u, v in outline]


def moved(outline, du, dv):
    return [(u + du, v + dv) for u, v in outline]


def turned(outline, degrees):
    a = math.radians(degrees)
    return [(u * math.cos(a) - v * math.sin(a), u * math.sin(a) + v * math.cos(a)) for u, v in outline]


def chevron(width, height, bar):
    """A "^" pointing to +v, `bar` thick, its tips at v = 0."""
    w = width / 2
    return [(-w, 0.0), (0.0, height - bar * 1.4), (w, 0.0), (w, bar), (0.0, height), (-w, bar)]


def swallowtail(width, length, notch):
    """A bar with a V cut into its rear edge: the tail of an arrow, pointing to +v."""
    w = width / 2
    return [(-w, 0.0), (0.0, notch), (w, 0.0), (w, length), (-w, length)]


def rounded_rectangle(width, height, radius, steps=6):
    w, h = width / 2 - radius, height / 2 - radius
    points = []
    for cu, cv, start in ((w, h, 0), (-w, h, 90), (-w, -h, 180), (w, -h, 270)):
        for i in range(steps + 1):
            a = math.radians(start + 90 * i / steps)
            points.append((cu + radius * math.cos(a), cv + radius * math.sin(a)))
    return points


# --- The models ----------------------------------------------------------------------------------------------

BLUE = (0, 166, 255)
LIGHT_BLUE = (153, 214, 255)
ROUTE_BLUE = (102, 178, 255)
RED = (232, 37, 37)
WHITE = (240, 248, 255)


def pin(mesh, height):
    head = height * 0.2
    cone_down(mesh, height - head * 1.6, head * 0.8)
    # The head's sphere meets the cone's open base on its circle.
    sphere(mesh, (0.0, height - head, 0.0), head)


def ground_front(mesh):
    prism(mesh, moved(chevron(0.8, 0.5, 0.16), 0.0, -0.25), on_ground(0.02))


def ground_rear(mesh):
    prism(mesh, moved(swallowtail(0.5, 0.5, 0.18), 0.0, -0.25), on_ground(0.02))


def turn_left(mesh):
    prism(mesh, moved(bent_arrow_left(0.6, 0.55, 0.18, 0.5, 0.3), 0.1, -0.45), upright(0.1))


def turn_right(mesh):
    prism(mesh, moved(mirrored(bent_arrow_left(0.6, 0.55, 0.18, 0.5, 0.3)), -0.1, -0.45), upright(0.1))


def straight(mesh):
    prism(mesh, arrow(1.0, 0.2, 0.55, 0.35), upright(0.1))


def level_up(mesh):
    for v in (0.0, 0.32):
        prism(mesh, moved(chevron(0.7, 0.4, 0.14), 0.0, v - 0.36), upright(0.1))


def level_down(mesh):
    for v in (0.0, 0.32):
        prism(mesh, turned(moved(chevron(0.7, 0.4, 0.14), 0.0, v - 0.36), 180), upright(0.1))


def destination(mesh):
    pin(mesh, 1.2)


def route_arrow(mesh):
    prism(mesh, moved(arrow(0.8, 0.16, 0.42, 0.3), 0.0, -0.4), on_ground(0.02))


def route_branch(mesh):
    # The way ahead, and a smaller way off to the right from the middle of its shaft, a little lower so that the
    # faces where they cross never fight.
    prism(mesh, moved(arrow(0.8, 0.16, 0.42, 0.3), 0.0, -0.4), on_ground(0.02))
    prism(mesh, moved(turned(arrow(0.55, 0.12, 0.32, 0.22), -50), 0.0, -0.2), on_ground(0.015))


def indoor_left(mesh):
    prism(mesh, turned(moved(arrow(0.7, 0.16, 0.42, 0.28), 0.0, -0.35), 90), upright(0.06))


def indoor_destination(mesh):
    ring_on_ground(mesh, 0.35, 0.5, 0.02)
    pin(mesh, 0.6)


def next_arrow(mesh):
    prism(mesh, moved(arrow(0.9, 0.22, 0.6, 0.4), 0.0, -0.45), on_ground(0.08))


def next_dot(mesh):
    sphere(mesh, (0.0, 0.0, 0.0), 0.06, rings=8, segments=16)


def next_text(mesh):
    prism(mesh, rounded_rectangle(1.6, 0.4, 0.08), upright(0.02))


# Each model by its file's name: how it is built, its colour (sRGB, 0 to 255) and its opacity.
MODELS = {
    "TurnSpot_G_Front": (ground_front, BLUE, 1.0),
    "TurnSpot_G_Rear": (ground_rear, LIGHT_BLUE, 1.0),
    "TurnSpot_L": (turn_left, BLUE, 1.0),
    "TurnSpot_R": (turn_right, BLUE, 1.0),
    "TurnSpot_S": (straight, BLUE, 1.0),
    "TurnSpot_Up": (level_up, BLUE, 1.0),
    "TurnSpot_Down": (level_down, BLUE, 1.0),
    "TurnSpot_Destination": (destination, RED, 1.0),
    "Route_Arrow": (route_arrow, ROUTE_BLUE, 1.0),
    "Route_Branch": (route_branch, ROUTE_BLUE, 1.0),
    "Arrow_Left": (indoor_left, ROUTE_BLUE, 1.0),
    "Destination": (indoor_destination, RED, 1.0),
    "NextStep_Arrow": (next_arrow, BLUE, 1.0),
    "NextStep_Dot": (next_dot, WHITE, 1.0),
    # The plate the client writes the next step's text on: dark and see-through, as the guide popups are.
    "NextStep_Text": (next_text, (0, 0, 0), 0.6),
}


# --- GLB -------------------------------------------------------------------------------------------------------


def linear(channel):
    c = channel / 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def as_float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def glb(name, mesh, colour, opacity):
    if len(mesh.positions) > 65535:
        raise ValueError(name + ": too many vertices for 16-bit indices")
    # Every triangle has an area and turns its front where its corners' normals point.
    for i in range(0, len(mesh.indices), 3):
        a, b, c = (mesh.positions[k] for k in mesh.indices[i:i + 3])
        face = cross(sub(b, a), sub(c, a))
        if dot(face, face) < 1e-14:
            raise ValueError(name + ": a triangle without area")
        if dot(face, tuple(map(sum, zip(*(mesh.normals[k] for k in mesh.indices[i:i + 3]))))) <= 0:
            raise ValueError(name + ": a triangle turned away from its normals")
    positions = b"".join(struct.pack("<3f", *p) for p in mesh.positions)
    normals = b"".join(struct.pack("<3f", *n) for n in mesh.normals)
    indices = struct.pack("<%dH" % len(mesh.indices), *mesh.indices)
    indices += b"\0" * (-len(indices) % 4)
    stored = [tuple(as_float32(x) for x in p) for p in mesh.positions]
    lowest = [min(p[i] for p in stored) for i in range(3)]
    highest = [max(p[i] for p in stored) for i in range(3)]
    count = len(mesh.positions)
    material = {
        "name": name,
        "pbrMetallicRoughness": {
            "baseColorFactor": [round(linear(c), 6) for c in colour] + [opacity],
            "metallicFactor": 0.0,
            "roughnessFactor": 0.6,
        },
    }
    if opacity < 1.0:
        material["alphaMode"] = "BLEND"
        material["doubleSided"] = False
    document = {
        "asset": {"version": "2.0", "generator": "velmora indicator models"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": name, "mesh": 0}],
        "meshes": [{"name": name, "primitives": [
            {"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2, "material": 0, "mode": 4}]}],
        "materials": [material],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": count, "type": "VEC3", "min": lowest, "max": highest},
            {"bufferView": 1, "componentType": 5126, "count": count, "type": "VEC3"},
            {"bufferView": 2, "componentType": 5123, "count": len(mesh.indices), "type": "SCALAR"},
        ],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": len(positions), "target": 34962},
            {"buffer": 0, "byteOffset": len(positions), "byteLength": len(normals), "target": 34962},
            {"buffer": 0, "byteOffset": len(positions) + len(normals), "byteLength": len(mesh.indices) * 2,
             "target": 34963},
        ],
        "buffers": [{"byteLength": len(positions) + len(normals) + len(indices)}],
    }
    text = json.dumps(document, separators=(",", ":")).encode("utf-8")
    text += b" " * (-len(text) % 4)
    binary = positions + normals + indices
    total = 12 + 8 + len(text) + 8 + len(binary)
    return (struct.pack("<4sII", b"glTF", 2, total) + struct.pack("<I4s", len(text), b"JSON") + text +
            struct.pack("<I4s", len(binary), b"BIN\0") + binary)


def main(argv):
    if len(argv) == 3 and argv[1] == "--list":
        for path in template_paths(argv[2]):
            print(path)
        return 0
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    template, folder = argv[1], argv[2]
    for path in template_paths(template):
        name = os.path.splitext(os.path.basename(path))[0]
        if name not in MODELS:
            sys.stderr.write("make_indicator_models: no model is made for %s\n" % path)
            return 1
        build, colour, opacity = MODELS[name]
        mesh = Mesh()
        build(mesh)
        target = os.path.join(folder, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        aside = target + ".part"
        with open(aside, "wb") as f:
            f.write(glb(name, mesh, colour, opacity))
        os.replace(aside, target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
