#!/usr/bin/python3
"""Writers of the point-cloud sets the tests and benchmarks read, with numpy and h5py (python3-h5py).

  cloud_writers.py potree OUT [--h5] [options]   a Potree 2.0 set: a directory of metadata.json, hierarchy.bin and
                                                 octree.bin, or with --h5 one HDF5 file holding the same parts
  cloud_writers.py grid OUT.h5 [options]         an HDF5 point grid: root attributes, "sectionInfos" and one dataset
                                                 of 16-byte rows per section

Both can write the same points as an ascii PCD (--pcd PATH) for PCL to read. Points are random in a box unless
--points-file names a text file of "x y z r g b" lines.
"""
import argparse
import json
import struct
import sys

import numpy as np


def make_points(args):
    if args.points_file:
        data = np.loadtxt(args.points_file, ndmin=2)
        xyz = data[:, 0:3].astype(np.float64)
        rgb = data[:, 3:6].astype(np.int64) if data.shape[1] >= 6 else np.full((len(xyz), 3), 255, np.int64)
        return xyz, rgb
    rng = np.random.default_rng(args.seed)
    low = np.array(args.low, dtype=np.float64)
    size = np.array(args.size, dtype=np.float64)
    xyz = low + rng.random((args.points, 3)) * size
    t = np.clip((xyz[:, 1] - low[1]) / max(size[1], 1e-9), 0.0, 1.0)
    rgb = np.stack([255 * t, 80 + 100 * (1 - t), 255 * (1 - t)], axis=1).astype(np.int64)
    return xyz, rgb


def write_pcd(path, xyz, rgb):
    packed = (rgb[:, 0] << 16) | (rgb[:, 1] << 8) | rgb[:, 2]
    with open(path, "w") as f:
        f.write("VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\n")
        f.write("WIDTH %d\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS %d\nDATA ascii\n" % (len(xyz), len(xyz)))
        for p, c in zip(xyz.astype(np.float32), packed):
            f.write("%.9g %.9g %.9g %d\n" % (p[0], p[1], p[2], c))


# ---------------------------------------------------------------------------------------------------- Potree 2.0

class Node:
    def __init__(self, level, cell):
        self.level = level
        self.cell = cell  # integer cube coordinates at its level
        self.children = {}
        self.points = None  # indices into the point arrays
        self.byte_offset = 0
        self.byte_size = 0

    def name(self):
        digits = "r"
        for i in range(1, self.level + 1):
            shift = self.level - i
            x, y, z = ((c >> shift) & 1 for c in self.cell)
            digits += str(x << 2 | y << 1 | z)
        return digits


def build_octree(xyz, box_min, cube, depth, capacity, rng):
    """Assigns every point to one node: each node keeps up to `capacity` points of its cube (a random sample of what
    falls there), the rest go down; the last level keeps everything."""
    order = rng.permutation(len(xyz))
    remaining = order
    level_of = np.full(len(xyz), -1, np.int64)
    cell_of = np.zeros((len(xyz), 3), np.int64)
    for level in range(depth):
        n = 1 << level
        cells = np.clip(np.floor((xyz[remaining] - box_min) / (cube / n)).astype(np.int64), 0, n - 1)
        if level == depth - 1:
            level_of[remaining] = level
            cell_of[remaining] = cells
            break
        keys = (cells[:, 0] * n + cells[:, 1]) * n + cells[:, 2]
        sort = np.argsort(keys, kind="stable")
        sorted_keys = keys[sort]
        starts = np.r_[0, np.flatnonzero(np.diff(sorted_keys)) + 1]
        group = np.repeat(starts, np.diff(np.r_[starts, len(sorted_keys)]))
        rank = np.empty(len(keys), np.int64)
        rank[sort] = np.arange(len(keys)) - group
        keep = rank < capacity
        level_of[remaining[keep]] = level
        cell_of[remaining[keep]] = cells[keep]
        remaining = remaining[~keep]
        if len(remaining) == 0:
            break
    nodes = {}
    root = Node(0, (0, 0, 0))
    nodes[(0, 0, 0, 0)] = root
    levels = sorted(set(level_of.tolist()))
    # Every node on the path to a point's node exists.
    for level in range(max(levels) + 1 if levels else 1):
        mask = level_of == level
        idx = np.flatnonzero(mask)
        if len(idx) == 0:
            continue
        keys = [tuple(c) for c in cell_of[idx]]
        by_cell = {}
        for i, k in zip(idx, keys):
            by_cell.setdefault(k, []).append(i)
        for cell, members in by_cell.items():
            node = ensure(nodes, level, cell)
            node.points = np.array(members, np.int64)
    return root, nodes


def ensure(nodes, level, cell):
    key = (level,) + tuple(cell)
    if key in nodes:
        return nodes[key]
    node = Node(level, tuple(cell))
    nodes[key] = node
    parent = ensure(nodes, level - 1, tuple(c >> 1 for c in cell))
    k = (cell[0] & 1) << 2 | (cell[1] & 1) << 1 | (cell[2] & 1)
    parent.children[k] = node
    return node


def breadth_first(root):
    out, frontier = [], [root]
    while frontier:
        out.extend(frontier)
        frontier = [n.children[k] for n in frontier for k in sorted(n.children)]
    return out


def record(node_type, mask, count, offset, size):
    return struct.pack("<BBIqq", node_type, mask, count, offset, size)


def chunk_nodes(top, step):
    """The nodes of the chunk rooted at `top`, breadth first, `step` levels down; those of the last level that have
    children are proxies, whose own chunks follow."""
    members, frontier = [top], [top]
    for _ in range(step):
        frontier = [n.children[k] for n in frontier for k in sorted(n.children)]
        if not frontier:
            break
        members.extend(frontier)
    bottom = top.level + step
    return members, set(id(n) for n in members if n.level == bottom and n.children)


def write_hierarchy(root, step):
    """hierarchy.bin: the root's chunk first, then every proxy's chunk; answers the bytes and the first chunk's size."""
    chunks = []  # (top, members, proxy ids)
    queue = [root]
    while queue:
        top = queue.pop(0)
        members, proxies = chunk_nodes(top, step) if step > 0 else (breadth_first(top), set())
        chunks.append((top, members, proxies))
        queue.extend(n for n in members if id(n) in proxies)
    offsets, at = {}, 0
    for top, members, _ in chunks:
        offsets[id(top)] = (at, 22 * len(members))
        at += 22 * len(members)
    out = bytearray()
    for top, members, proxies in chunks:
        for n in members:
            mask = sum(1 << k for k in n.children)
            count = 0 if n.points is None else len(n.points)
            if id(n) in proxies and n is not top:
                offset, size = offsets[id(n)]
                out += record(2, 0, count, offset, size)
            else:
                out += record(0 if n.children else 1, mask, count, n.byte_offset, n.byte_size)
    return bytes(out), offsets[id(root)][1]


def potree(args):
    rng = np.random.default_rng(args.seed)
    xyz, rgb = make_points(args)
    scale = np.array([args.scale] * 3)
    low = xyz.min(axis=0) if len(xyz) else np.zeros(3)
    high = xyz.max(axis=0) if len(xyz) else np.zeros(3)
    box_min = np.array(args.box_min) if args.box_min else low
    cube = float(args.cube) if args.cube else float(max((high - box_min).max(), 1e-6)) * 1.0001
    box_max = box_min + cube
    offset = np.array(args.offset) if args.offset is not None else box_min
    stored = np.round((xyz - offset) / scale).astype(np.int64)
    decoded = offset + scale * stored
    root, nodes = build_octree(decoded, box_min, cube, args.depth, args.capacity, rng)
    attributes = [{"name": "position", "description": "", "size": 12, "numElements": 3, "elementSize": 4,
                   "type": "int32", "min": low.tolist(), "max": high.tolist()}]
    colour = args.colors != "none"
    if args.intensity:
        attributes.append({"name": "intensity", "description": "", "size": 2, "numElements": 1, "elementSize": 2,
                           "type": "uint16", "min": [0], "max": [65535]})
    if colour:
        attributes.append({"name": "rgb", "description": "", "size": 6, "numElements": 3, "elementSize": 2,
                           "type": "uint16", "min": [0, 0, 0], "max": [65535, 65535, 65535]})
    stride = 12 + (2 if args.intensity else 0) + (6 if colour else 0)
    colours = rgb if args.colors == "8" else rgb * 257
    point_bytes = {}
    blob = bytearray()
    for n in breadth_first(root):
        if n.points is None or len(n.points) == 0:
            n.byte_offset, n.byte_size = len(blob) if not args.h5 else 0, 0
            point_bytes[n.name()] = b""
            continue
        idx = n.points
        record_dtype = [("xyz", "<i4", 3)]
        if args.intensity:
            record_dtype.append(("i", "<u2"))
        if colour:
            record_dtype.append(("rgb", "<u2", 3))
        rec = np.zeros(len(idx), dtype=record_dtype)
        rec["xyz"] = stored[idx]
        if args.intensity:
            rec["i"] = 1000
        if colour:
            rec["rgb"] = colours[idx]
        data = rec.tobytes()
        assert len(data) == stride * len(idx)
        n.byte_offset = 0 if args.h5 else len(blob)
        n.byte_size = len(data)
        point_bytes[n.name()] = data
        if not args.h5:
            blob += data
    hierarchy, first = write_hierarchy(root, args.step)
    levels = max(n.level for n in nodes.values()) + 1
    metadata = {
        "version": "2.0", "name": "velmora-test", "description": "", "points": int(len(xyz)),
        "projection": "", "hierarchy": {"firstChunkSize": first, "stepSize": args.step, "depth": levels},
        "offset": offset.tolist(), "scale": scale.tolist(), "spacing": args.spacing if args.spacing else cube / 128,
        "boundingBox": {"min": box_min.tolist(), "max": box_max.tolist()}, "encoding": "DEFAULT",
        "attributes": attributes,
    }
    text = json.dumps(metadata, indent=2).encode()
    if args.h5:
        import h5py
        with h5py.File(args.out, "w") as f:
            f.create_dataset("metadata.json", data=np.frombuffer(text, np.uint8))
            f.create_dataset("hierarchy.bin", data=np.frombuffer(hierarchy, np.uint8))
            for name, data in point_bytes.items():
                f.create_dataset(name, data=np.frombuffer(data, np.uint8), dtype=np.uint8)
    else:
        import os
        os.makedirs(args.out, exist_ok=True)
        with open(os.path.join(args.out, "metadata.json"), "wb") as f:
            f.write(text)
        with open(os.path.join(args.out, "hierarchy.bin"), "wb") as f:
            f.write(hierarchy)
        with open(os.path.join(args.out, "octree.bin"), "wb") as f:
            f.write(blob)
    if args.pcd:
        write_pcd(args.pcd, decoded, rgb)
    if args.nodes:
        with open(args.nodes, "w") as f:
            for n in breadth_first(root):
                f.write("%s %d\n" % (n.name(), 0 if n.points is None else len(n.points)))


# ---------------------------------------------------------------------------------------------------- HDF5 grid

def grid(args):
    import h5py
    xyz, rgb = make_points(args)
    rng = np.random.default_rng(args.seed)
    low = xyz.min(axis=0)
    high = xyz.max(axis=0)
    counts = np.array(args.sections, np.int64)
    unit = (high - low) / counts
    cells = np.clip(np.floor((xyz - low) / np.where(unit > 0, unit, 1)).astype(np.int64), 0, counts - 1)
    record_bytes = args.record_bytes
    infos = []
    row_dtype = np.dtype([("x", "<f4"), ("y", "<f4"), ("z", "<f4"), ("c", "u1", (4,))])
    with h5py.File(args.out, "w") as f:
        keys = cells[:, 0] * 1000000 + cells[:, 1] * 1000 + cells[:, 2]
        for key in sorted(set(keys.tolist())):
            idx = np.flatnonzero(keys == key)
            if args.shuffle:
                idx = rng.permutation(idx)
            i, j, k = key // 1000000, (key // 1000) % 1000, key % 1000
            name = "%03d-%03d-%03d" % (i, j, k)
            rows = np.zeros(len(idx), row_dtype)
            rows["x"], rows["y"], rows["z"] = xyz[idx, 0], xyz[idx, 1], xyz[idx, 2]
            rows["c"][:, 0:3] = rgb[idx]
            rows["c"][:, 3] = 255
            if name not in args.missing:
                if args.row_bytes == 16:
                    f.create_dataset(name, data=rows)
                else:
                    f.create_dataset(name, data=np.zeros(len(idx), np.dtype("V%d" % args.row_bytes)))
            box_low = low + unit * np.array([i, j, k])
            box_high = box_low + unit
            count = len(idx) + args.extra_count
            infos.append((name, box_low, box_high, count))
        fields = [("name", "S12"), ("bMin", "<f4", (3,)), ("bMax", "<f4", (3,))]
        if record_bytes >= 56:
            fields += [("unused", "V12"), ("count", "<u4"), ("tail", "V%d" % (record_bytes - 52))]
        else:
            fields += [("rest", "V%d" % (record_bytes - 36))]
        table = np.zeros(len(infos), np.dtype(fields))
        for n, (name, a, b, count) in enumerate(infos):
            table[n]["name"] = name.encode()
            table[n]["bMin"] = a
            table[n]["bMax"] = b
            if record_bytes >= 56:
                table[n]["count"] = count
        assert table.dtype.itemsize == record_bytes
        f.create_dataset("sectionInfos", data=table)
        root = f["/"]
        if args.version is not None:
            root.attrs["file version"] = np.array(args.version, np.int32)
        root.attrs["sections"] = counts.astype(np.int32)
        root.attrs["bMax"] = high.astype(np.float32)
        root.attrs["bMin"] = low.astype(np.float32)
        root.attrs["bSize"] = (high - low).astype(np.float32)
        root.attrs["bUnit"] = unit.astype(np.float32)
        root.attrs["total points"] = np.uint64(len(xyz))
        root.attrs["colored"] = np.uint32(1)
    if args.pcd:
        write_pcd(args.pcd, xyz, rgb)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="kind", required=True)
    for kind in ("potree", "grid"):
        p = sub.add_parser(kind)
        p.add_argument("out")
        p.add_argument("--points", type=int, default=1000)
        p.add_argument("--points-file")
        p.add_argument("--seed", type=int, default=1)
        p.add_argument("--low", type=float, nargs=3, default=[0.0, 0.0, 0.0])
        p.add_argument("--size", type=float, nargs=3, default=[10.0, 10.0, 10.0])
        p.add_argument("--pcd")
    p = sub.choices["potree"]
    p.add_argument("--h5", action="store_true")
    p.add_argument("--depth", type=int, default=4, help="octree levels")
    p.add_argument("--capacity", type=int, default=200, help="points a node keeps before the rest go down")
    p.add_argument("--step", type=int, default=0, help="levels per hierarchy chunk (0: one chunk)")
    p.add_argument("--scale", type=float, default=0.001)
    p.add_argument("--offset", type=float, nargs=3)
    p.add_argument("--box-min", type=float, nargs=3)
    p.add_argument("--cube", type=float)
    p.add_argument("--spacing", type=float)
    p.add_argument("--colors", choices=["8", "16", "none"], default="16")
    p.add_argument("--intensity", action="store_true")
    p.add_argument("--nodes", help="write each node's name and point count here")
    p = sub.choices["grid"]
    p.add_argument("--sections", type=int, nargs=3, default=[4, 4, 1])
    p.add_argument("--version", type=int, nargs=3)
    p.add_argument("--record-bytes", type=int, default=56)
    p.add_argument("--row-bytes", type=int, default=16)
    p.add_argument("--extra-count", type=int, default=0, help="added to every section's point count")
    p.add_argument("--missing", nargs="*", default=[], help="sections written without their dataset")
    p.add_argument("--shuffle", action="store_true")
    args = parser.parse_args()
    potree(args) if args.kind == "potree" else grid(args)


if __name__ == "__main__":
    sys.exit(main())
