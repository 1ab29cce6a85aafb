#!/usr/bin/env python3
# Writes the benchmarks' binary point clouds: surfaces of 60 x 60 m, coloured by height, N points each, into FOLDER:
# x y z as floats, then the colour (PCD: one packed rgb field; PLY: red, green and blue bytes).
# Usage: bench/surface-clouds.py FOLDER N NAME...   (a NAME ending in .ply is a PLY, any other a PCD)
import math, random, struct, sys
folder, n = sys.argv[1], int(sys.argv[2])
for k, name in enumerate(sys.argv[3:]):
    ply = name.endswith(".ply")
    record = struct.Struct("<fffBBB" if ply else "<fffBBBB")
    data = bytearray(record.size * n)
    rng = random.Random(k)
    for i in range(n):
        x, z = rng.uniform(-30, 30), rng.uniform(-30, 30)
        y = 2 * math.sin(x / 6) * math.cos(z / 7)
        t = min(max((y + 2) / 4, 0.0), 1.0)
        r, g, b = int(255 * t), int(80 + 100 * (1 - t)), int(255 * (1 - t))
        # PCD packs rgb as one little-endian value: blue in the lowest byte.
        record.pack_into(data, i * record.size, x, y, z, *((r, g, b) if ply else (b, g, r, 0)))
    if ply:
        header = ("ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                  "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                  "end_header\n" % n)
    else:
        header = ("VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH %d\nHEIGHT 1\n"
                  "VIEWPOINT 0 0 0 1 0 0 0\nPOINTS %d\nDATA binary\n" % (n, n))
    with open("%s/%s" % (folder, name), "wb") as f:
        f.write(header.encode())
        f.write(data)
