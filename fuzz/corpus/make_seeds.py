#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets into the folders beside this script (run it again after changing an
input layout; the layouts are described at the top of each target's source). The seeds include the inputs that
once crashed, so every run replays them first."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# File names: bytes as they come from disk, dropped URLs and project files.
names = {
    "latin1": b"r\xe9sum\xe9",
    "url-latin1": b"file:///home/u/r%E9sum%E9.txt",
    "decomposed": "Cafe\u0301.glb".encode(),
    "overlong-slash": b"a\xc0\xafb",
    "surrogate": b"\xed\xa0\x80.png",
    "hangul-nfd": "\u1112\u1161\u11ab.json".encode(),
    "plain": b"models/house.GLB",
}
for name, data in names.items():
    write("FileNameFuzz", name, data)


# Shape records: values are tag bytes, (tag - 128) / 2 for ordinary coordinates.
def v(x):
    if x != x:
        return b"\xff"
    if x == float("inf"):
        return b"\xfe"
    if x == float("-inf"):
        return b"\xfd"
    tag = int(round(x * 2 + 128))
    if 0 <= tag < 0xFB and (tag - 128) / 2 == x:
        return bytes([tag])
    return b"\xfc" + struct.pack("<d", x)  # the value's eight bytes


def vertex(x, y, z=0.0):
    return v(x) + v(y) + v(z)


def ground(x, y):  # a 2D point on the ground plane: (x, 0, -y)
    return vertex(x, 0.0, -y)


def record(feature_type, segments):
    """segments: (type bits, [vertex bytes]); parent -1."""
    out = bytes([feature_type, len(segments)])
    for seg_type, vertices in segments:
        out += bytes([len(vertices), seg_type, 0xFF]) + b"".join(vertices)
    return out


def square(x, y, s):
    return record(4, [(8, [ground(x, y), ground(x + s, y), ground(x + s, y + s), ground(x, y + s)])])


def line(*points):
    return record(2, [(4, [ground(*p) for p in points])])


def point(x, y):
    return record(1, [(2, [ground(x, y)])])


def operation(op, records, plane=0, separate=0, extra=b""):
    return bytes([op, plane, separate, len(records)]) + extra + b"".join(records)


nan, inf = float("nan"), float("inf")
buffer_options = lambda distance: v(distance) + bytes([1, 1, 1, 0])
write("ShapeOpsFuzz", "union-squares", operation(0, [square(0, 0, 4), square(2, 2, 4)]))
write("ShapeOpsFuzz", "difference-nan-line",
      operation(2, [square(0, 0, 4), line((0, 0), (nan, 1), (4, 4))]))
write("ShapeOpsFuzz", "symdifference-nan-line",
      operation(3, [line((0, 0), (4, 4)), line((0, 4), (nan, 0))]))
write("ShapeOpsFuzz", "buffer-point-minus-inf", operation(4, [point(-inf, 0)], extra=buffer_options(1.0)))
write("ShapeOpsFuzz", "buffer-nan-distance", operation(4, [square(0, 0, 4)], extra=buffer_options(nan)))
two_squares = record(4, [(8, [ground(0, 0), ground(1, 0), ground(1, 1), ground(0, 1)]),
                         (8, [ground(5, 0), ground(6, 0), ground(6, 1), ground(5, 1)])])
write("ShapeOpsFuzz", "buffer-polygon-and-multipolygon",
      operation(4, [square(10, 10, 2), two_squares], extra=buffer_options(0.5)))
# Squares of such coordinates overflow: GEOS's buffer builder failed on this line and leaked its graph.
write("ShapeOpsFuzz", "buffer-overflowing-line",
      operation(4, [line((12, 64), (-1.156994735456147e294, -4.156349e-317), (-64, 64))],
                extra=v(0.5) + bytes([2, 1, 1, 0])))  # flat ends
# Squared, the distance to this coordinate underflows: GEOS's buffer builder failed, retried and leaked.
write("ShapeOpsFuzz", "buffer-vanishing-coordinate",
      operation(4, [record(1, [(2, [ground(-10, 0), ground(-10, 2.46e-186), ground(-6.5, 38)])])],
                extra=buffer_options(0.5)))
write("ShapeOpsFuzz", "divide-square-by-line",
      operation(7, [square(0, 0, 4), line((-2, 1), (6, 3))], separate=1, extra=bytes([2])))
write("ShapeOpsFuzz", "polygonize-lines",
      operation(6, [line((-1, 0), (3, 0)), line((2, -1), (2, 3)), line((3, 2), (-1, 2)), line((0, 3), (0, -1))]))


# Compositions: opcode 0 composition (units, start, end), 1 deletion, 2 key tap (key, modifiers), 3 typing.
def composition(units, start, end):
    return bytes([0, len(units)]) + b"".join(struct.pack("<H", u) for u in units) + struct.pack("<ii", start, end)


BACKSPACE, DELETE, LEFT, CTRL_Z = bytes([2, 0, 0]), bytes([2, 1, 0]), bytes([2, 2, 2]), bytes([2, 7, 1])
write("CompositionFuzz", "compose-commit", composition([0x304B], 0, 1) + composition([0x304B, 0x3093], 0, 2)
      + bytes([3, 1, 0x21, 0]))
write("CompositionFuzz", "negative-then-backspace", composition([ord("x"), ord("y")], -5, -1) + BACKSPACE)
write("CompositionFuzz", "past-the-end", composition([ord("x")], 2**31 - 1, 2**31 - 1) + DELETE + LEFT)
write("CompositionFuzz", "delete-then-undo", composition([0xE0], -720902, 20040192) + bytes([1]) + CTRL_Z)


# Artery-font files: a container of little-endian words with a whole-file checksum (the CRC register without its
# final complement, over everything before the checksum word).
def artery(variants, images, metadata=b""):
    import zlib

    def text(t):
        if not t:
            return b""
        b = t + b"\0"
        return b + b"\0" * (-len(b) % 4)

    body_meta = text(metadata)
    vbytes = b""
    for name, glyphs in variants:
        head = struct.pack("<6I", 0, 0, 1, 7, 0, 0) + b"\0" * 24
        head += struct.pack("<32f", *([16.0, 8.0, 1.0, 0.9, -0.2, 1.2] + [0.0] * 26))
        head += struct.pack("<4I", len(name), 0, len(glyphs), 0)
        vbytes += head + text(name)
        for g in glyphs:
            vbytes += struct.pack("<2I10f", *g)
    ibytes = b""
    for png in images:
        ibytes += struct.pack("<11I", 0, 8, 4, 2, 4, 8, 7, 0, 0, 0, 0) + b"\0" * 12 + struct.pack("<2I", 0, len(png))
        ibytes += png + b"\0" * (-len(png) % 4)
    header = b"ARTERY/FONT\0\0\0\0\0" + struct.pack("<4I", 0x4D276A5C, 1, 0, 20) + b"\0" * 16
    header += struct.pack("<8I", 0, len(metadata), len(variants), len(vbytes), len(images), len(ibytes), 0, 0)
    header += b"\0" * 32
    data = header + body_meta + vbytes + ibytes
    total = len(data) + 32
    data += struct.pack("<2I", 0, 0x55CCB363) + b"\0" * 16 + struct.pack("<I", total)
    return data + struct.pack("<I", ~zlib.crc32(data) & 0xFFFFFFFF)


write("ArteryFontFuzz", "empty", artery([], []))
write("ArteryFontFuzz", "one-variant", artery(
    [(b"seed", [(65, 0, 0.0, 0.0, 0.5, 0.7, 0.0, 0.0, 2.0, 2.0, 0.6, 0.0), (32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.3, 0)])],
    [b"\x89PNG\r\n\x1a\n"], b"meta!"))
write("ArteryFontFuzz", "utf8", "\uD55C\u3042A\xe9".encode() + b"\xc3\x28\xe0\x80\xaf\xf0\x9f\x98\x80\xff")


# Schema and document texts: mouse position (two bytes), schema, a zero byte, document. Shapes of the built-in
# configuration schemas, with every field kind, attribute and option, and documents with wrong kinds.
schemas = {
    "poi": (b'{"actionRange": 3.0, "renderingRange": 7.0, "baseHeight": 1.8, "scale": 0.66, "isSemantic": true}',
            b'{"actionRange": "far", "scale": [1], "isSemantic": 1}'),
    "indicator": (b'{"generation": {"interval@Node Interval##double": 2.5, "type$$!r": 0, "name$$!e": "auto"},'
                  b' "ground$$!o": {"models$$!a": [{"//template": true, "name": "model",'
                  b' "asset##file%filters:gltf|glb;": "Contents/a.glb", "scale##float3": [1, 1, 1],'
                  b' "backgroundColor": [0, 166, 255, 230]}, {"name": "near"}, {"name": "far", "scale": [2, 2, 2]}]}}',
                  b'{"generation": {"interval": 1, "type": 1e300}, "ground": {"models": {"x": {"scale": [1, "a"]}}}}'),
    "sections": (b'{"steps$$C": [{"name": "front", "distance": 1.5, "kind##enum%default:1": [["A", 0], ["B", 1.0]]},'
                 b' {"name": 3}], "closed$$C!": [{"v##float4": [1, 2, 3, 4], "w##double2": [1, 2]}]}',
                 b'{"steps": [{"kind": 1}, 5, null, {"kind": [0]}], "closed": null}'),
    "misc": (b'{"app": {"title": "t", "tint": [0.5, 0.5, 0.5], "tintColor": [0.5, 0.5, 0.5],'
             b' "m##mat4d": [1, 0, 0, 0], "bad##color": [1], "odd##color": [1, 2, 3, 4, 5]},'
             b' "popup$$!a": [{"text": "", "offset": [0, 2]}], "map": {"//comment": 1, "zoom##float": 3}}',
             b'[1, 2, 3]'),
}
for name, (schema, document) in schemas.items():
    write("SchemaFuzz", name, b"\x30\x40" + schema + b"\0" + document)
write("SchemaFuzz", "deep", b"\x10\x10" + b'{"a":' * 80 + b"1" + b"}" * 80 + b"\0" + b'{"a":' * 80 + b'"x"' + b"}" * 80)


# Project files: a small one that reads, and properties nested past the reader's bound (the input that once
# overflowed the stack was the same nesting 70,000 deep).
def deep_value(depth, open_=b"[", close=b"]"):
    return open_ * depth + b"1" + close * depth


write("ProjectReaderFuzz", "minimal",
      b'{"meta": {"uid": 3, "version": 2}, "crs": "EPSG:32652", "stages": [{"id": 1, "name": "Ground",'
      b' "layers": [{"id": 2, "name": "POI", "layerType": 2, "color": [1, 1, 1, 1], "items": []}]}]}')
write("ProjectReaderFuzz", "deep-nesting", b'{"meta": {"uid": 1}, "deep": ' + deep_value(600) + b"}")
write("ProjectReaderFuzz", "deep-objects", b'{"meta": ' + deep_value(600, b'{"a":', b"}") + b"}")

# GeoJSON: features of every kind, repeated ids, far positions, and properties nested past the bound.
write("GeoJSONImportFuzz", "features",
      b'{"type": "FeatureCollection", "features": ['
      b'{"type": "Feature", "id": 1, "properties": {"name": "A"}, "geometry": {"type": "Point", "coordinates": [1, 2]}},'
      b'{"type": "Feature", "id": 1, "properties": {}, "geometry": {"type": "LineString",'
      b' "coordinates": [[0, 0], [1e308, 37]]}},'
      b'{"type": "Feature", "properties": {"uuid": 5}, "geometry": {"type": "MultiPolygon",'
      b' "coordinates": [[[[0, 0], [1, 0], [1, 1], [0, 0]]], [[[5, 5], [6, 5], [6, 6], [5, 5]]]]}}]}')
write("GeoJSONImportFuzz", "deep-properties",
      b'{"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {"p": ' + deep_value(600) +
      b'}, "geometry": {"type": "Point", "coordinates": [1, 2]}}]}')
# Point files: one small file per form the readers once refused or misread. PLY: big-endian records, header lines
# with trailing blanks, PCL's layout with its camera element after the vertices, float colour channels.
def ply(fmt, properties, count, data, after=b""):
    return (b"ply\nformat " + fmt + b" 1.0\ncomment PCL generated\nelement vertex " + str(count).encode() + b"\n" +
            b"".join(b"property " + p + b"\n" for p in properties) + after + b"end_header\n" + data)


xyz = [b"float x", b"float y", b"float z"]
rgb = [b"uchar red", b"uchar green", b"uchar blue"]
camera = (b"element face 0\nelement camera 1\n" +
          b"".join(b"property float " + n + b"\n" for n in [b"view_px", b"view_py", b"view_pz", b"x_axisx", b"k1"]) +
          b"property int viewportx\n")
write("PLYReaderFuzz", "big-endian", ply(b"binary_big_endian", xyz + rgb + [b"float intensity"], 2,
                                         struct.pack(">fffBBBf", 1.5, -2, 3, 10, 20, 30, 0.5) +
                                         struct.pack(">fffBBBf", 0, 1e6, -4, 200, 100, 0, 1)))
write("PLYReaderFuzz", "trailing-blanks", b"ply\nformat ascii 1.0   \nelement vertex 2  \nproperty float32 x \n"
      b"property float32 y   \nproperty float32 z\nelement face 1 \nproperty list uint8 int32 vertex_index \n"
      b"end_header\n0 0 0\n0 0 1\n3 0 1 0\n")
write("PLYReaderFuzz", "pcl-camera", ply(b"binary_little_endian", xyz + rgb, 2,
                                         struct.pack("<fffBBB", 1, 2, 3, 128, 128, 224) * 2 +
                                         struct.pack("<fffffi", 0, 0, 0, 1, 0, 3), camera))
write("PLYReaderFuzz", "float-colour", ply(b"ascii", xyz + [b"float red", b"float green", b"float blue",
                                                             b"float alpha"], 2, b"0 0 0 0 0 1 1\n1 2 3 0.5 1 0 1\n"))

# PCD: PCL's PointXYZRGB as text with rgb of type F, and a header longer than 20 lines.
pcd_top = b"# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\n"
write("PCDReaderFuzz", "text-float-rgb", pcd_top + b"FIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\n"
      b"WIDTH 2\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 2\nDATA ascii\n1 2 3 2.3418052e-38\n4 5 6 1.0e-38\n")
write("PCDReaderFuzz", "long-header", pcd_top + b"# a remark of the scanner\n" * 24 +
      b"FIELDS x y z normal_x normal_y normal_z rgb curvature\nSIZE 4 4 4 4 4 4 4 4\nTYPE F F F F F F F F\n"
      b"COUNT 1 1 1 1 1 1 1 1\nWIDTH 1\nHEIGHT 1\nPOINTS 1\nDATA binary\n" +
      struct.pack("<fffffffIf", 1, 2, 3, 0, 0, 1, 0, 0xFF102030, 0.1))
# glTF files, binary and text. The first holds an image whose buffer view is far longer than its 16-byte buffer.
def glb(document, bin_chunk):
    import json
    text = json.dumps(document, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    bin_chunk += b"\0" * (-len(bin_chunk) % 4)
    body = struct.pack("<II", len(text), 0x4E4F534A) + text
    if bin_chunk:
        body += struct.pack("<II", len(bin_chunk), 0x004E4942) + bin_chunk
    return b"glTF" + struct.pack("<II", 2, 12 + len(body)) + body


write("GltfImportFuzz", "image-view-overread.glb", glb(
    {"asset": {"version": "2.0"}, "buffers": [{"byteLength": 16}],
     "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 4096}],
     "images": [{"bufferView": 0, "mimeType": "image/png"}]}, b"\xab" * 16))
triangle = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
write("GltfImportFuzz", "skinned-triangle.glb", glb(
    {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 1, 2]}],
     "nodes": [{"mesh": 0, "skin": 0}, {}, {}], "skins": [{"joints": [1, 2]}],
     "buffers": [{"byteLength": 36 + 8 + 12 + 48}],
     "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 8},
                     {"buffer": 0, "byteOffset": 44, "byteLength": 12},
                     {"buffer": 0, "byteOffset": 56, "byteLength": 48, "byteStride": 16}],
     "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0],
                    "max": [1, 1, 0]},
                   {"bufferView": 1, "componentType": 5122, "count": 3, "type": "SCALAR"},
                   {"bufferView": 2, "componentType": 5121, "count": 3, "type": "VEC4"},
                   {"bufferView": 3, "componentType": 5126, "count": 3, "type": "VEC4",
                    "sparse": {"count": 1, "indices": {"bufferView": 1, "componentType": 5121},
                               "values": {"bufferView": 3}}}],
     "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 2, "WEIGHTS_0": 3}, "indices": 1}]}]},
    triangle + struct.pack("<4h", 0, 1, -2, 0) + bytes([0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0])
    + struct.pack("<12f", 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)))
write("GltfImportFuzz", "version-1.gltf",
      b'{"asset":{"version":"1.0"},"buffers":{"b":{"uri":"data:,","byteLength":0}},"scene":"s",'
      b'"scenes":{"s":{"nodes":[]}}}')
# Route sites: a reader byte (0 site JSON, 1 project), then the text. Numbers past a double made the parser throw
# an error the readers did not catch.
ROOT = os.path.dirname(os.path.dirname(HERE))
site = (b'{"layers": {"L1": {"pathConfig": {"checkLOS": false, "pathSearchRadius": 12},'
        b' "nodes": {"L1:a": {"pos": [0, 1, 0], "nodeType": 6, "weight": 2}, "L1:b": {"pos": [3, 0, 4]}},'
        b' "edges": [{"snode": "L1:a", "enode": "L1:b", "weight": 1, "weight_1": 0.5, "width": 5}],'
        b' "obstacles": {"box": [[0, 0, 0], [1, 0, 0], [1, 0, 1]]}, "regions": [[[0, 0, 0], [9, 0, 0], [9, 0, 9]]]},'
        b' "L2": {"pathConfig": null, "nodes": {"L2:c": {}}, "edges": null, "obstacles": null, "regions": {}}},'
        b' "connections": [{"id": "L1", "edges": {"x": {"snode": "L1:a", "enode": "L2:c", "link_id": "j1"}}}]}')
write("RouteReaderFuzz", "site", b"\0" + site)
write("RouteReaderFuzz", "site-number-past-a-double", b"\0" + site.replace(b'"weight": 2', b'"weight": 1e400'))
with open(os.path.join(ROOT, "tests", "data", "route", "two-floors.vlproj"), "rb") as f:
    project = f.read()
write("RouteReaderFuzz", "project", b"\1" + project)
write("RouteReaderFuzz", "project-number-past-a-double",
      b"\1" + project.replace(b'"weight": 3.0', b'"weight": 1e400', 1))


# Preference files. Numbers past a float were kept as infinity and saved as null.
with open(os.path.join(ROOT, "tests", "data", "studio", "default.preference"), "rb") as f:
    write("PreferenceReaderFuzz", "defaults", f.read())
write("PreferenceReaderFuzz", "font-size-past-a-float",
      b'{"plan.label.font.size": 1e300, "plan.shape.fill.alpha": 0.25, "antialiasing.msaa.samples": 4,'
      b' "screens": [{"skybox.color": [1, 0, 0, 1], "grid.visible": false}], "recent.projects": ["a.vlproj"]}')
# A size past an int was kept and converted to int by View > Label > Size.
with open(os.path.join(ROOT, "tests", "data", "damaged", "label-size-3e9.preference"), "rb") as f:
    write("PreferenceReaderFuzz", "label-size-3e9", f.read())


# POI atlas text: a reader byte (0 SVG document, 1 path data, 2 style file, 3 atlas metadata), then the text. A
# thickness past a float was written back as null, which the atlas's own reader then refused.
icon = (b'<?xml version="1.0" encoding="UTF-8"?>\n<svg height="16px" viewBox="0 0 16 16" width="16px" '
        b'xmlns="http://www.w3.org/2000/svg"><g fill="#222"><path d="m 1 1 h 6 v 6 h -6 z"/>'
        b'<path d="M8 2a6 6 0 1 0 0.01 0zm0 3c1 0 2 1 2 2s-1 2-2 2-2-1-2-2 1-2 2-2z" fill-rule="evenodd"/></g></svg>')
write("POIAtlasFuzz", "svg", b"\0" + icon)
write("POIAtlasFuzz", "path", b"\1M0 0C0 5 5 5 5 0S10-5 10 0Q12 2 14 0T18 0A3 2 30 1 0 20 5.5.5zm2 2h1v1h-1z")
styles = (b'{"styles":[{"code":-450500,"name":"Etc","iconColor":[255,255,255,255],'
          b'"panelBackgroundColor":[128,128,128,255],"panelOutlineThickness":2.0},{"code":210102,"name":"NursingRoom"}]}')
write("POIAtlasFuzz", "styles", b"\2" + styles)
write("POIAtlasFuzz", "metadata", b"\3" + styles)
write("POIAtlasFuzz", "thickness-past-a-float", b"\3" + styles.replace(b"2.0", b"1e39"))

# POI atlas vector icons: a byte (low three bits: the field's width, 16 to 128 pixels; bit 3: bare path data in a
# 16 x 16 document), then the text. Arcs of extreme numbers once made NaN angles and converted them to int; icons of
# thousands of contours once took a minute for one field.
def icon_field(width, path=False):
    return bytes([(width // 16 - 1) | (8 if path else 0)])


def squares_svg(count):
    side = math.ceil(math.sqrt(count))
    d = "".join(f"M{i % side * 2} {i // side * 2}h1v1h-1z" for i in range(count))
    return f'<svg width="{side * 2}" height="{side * 2}"><path d="{d}"/></svg>'.encode()


def across_svg(count, cubic):
    """One contour of `count` edges from one side of the icon to the other."""
    d = ""
    for i in range(count):
        a = 37 * 2 * math.pi * i / count
        x, y = 128 + 127 * math.cos(a), 128 + 127 * math.sin(a)
        if i == 0:
            d += f"M{x:.2f} {y:.2f}"
        elif cubic:
            d += f"C{(x + 128) / 2:.2f} {y:.2f} {x:.2f} {(y + 128) / 2:.2f} {x:.2f} {y:.2f}"
        else:
            d += f"L{x:.2f} {y:.2f}"
    return f'<svg width="256" height="256"><path d="{d}z"/></svg>'.encode()


write("IconFieldFuzz", "svg", icon_field(128) + icon)
write("IconFieldFuzz", "path", icon_field(64, True) + b"M1 1h14v14H1zM4 4v8h8V4zM8 5a3 3 0 1 1 0 6a3 3 0 1 1 0-6z")
for name, d in (("arc-far-ends", b"M1e308 0A1 1 0 0 0 -1e308 0Z"),
                ("arc-rotation", b"M0 0A5 5 1e308 0 0 10 0z"),
                ("arc-tiny-radii", b"M0 0A4.9e-324 4.9e-324 0 0 0 10 0z"),
                ("arc-huge-radii", b"M0 0A1e308 1e308 0 0 1 10 0L10 10z"),
                ("arc-denormal-chord", b"M0 0A1 1 0 0 0 4.9e-324 0L0 1z")):
    write("IconFieldFuzz", name, icon_field(128, True) + d)
for count in (300, 8000):
    write("IconFieldFuzz", f"squares-{count}", icon_field(128) + squares_svg(count))
write("IconFieldFuzz", "lines-across-3000", icon_field(128) + across_svg(3000, False))
write("IconFieldFuzz", "cubics-across-250", icon_field(128) + across_svg(250, True))
write("IconFieldFuzz", "cubics-across-500", icon_field(128) + across_svg(500, True))

# Street-view captures on which HDF5 itself looped or crashed, as the tests' data holds them.
for name in ("capture-heap-loop.sv", "capture-heap-overlap.sv", "capture-attribute-table.sv"):
    with open(os.path.join(ROOT, "tests", "data", "damaged", name), "rb") as f:
        write("CaptureProbeFuzz", name, f.read())
