#!/usr/bin/python3
"""Triangulates polygons with mapbox_earcut (python3-mapbox-earcut) for comparison.

Input file: a line with the number of polygons, then per polygon a header line "d|f <rings> <count>..." (double or
float points, the point count of each ring) followed by one line of 2 * total hexadecimal floats (x y x y ...).
Output: per polygon one line of triangle indices, numbered over the rings in order as earcut numbers them.
With --time, prints only the seconds spent in the triangulation calls themselves (input already in arrays).
"""
import sys
import time

import mapbox_earcut
import numpy as np


def read(path):
    polygons = []
    with open(path) as f:
        n = int(f.readline())
        for _ in range(n):
            head = f.readline().split()
            kind = head[0]
            counts = [int(c) for c in head[2:2 + int(head[1])]]
            values = [float.fromhex(v) for v in f.readline().split()]
            dtype = np.float32 if kind == "f" else np.float64
            points = np.array(values, dtype=dtype).reshape(-1, 2)
            ends = np.cumsum(np.array(counts, dtype=np.uint32), dtype=np.uint32)
            polygons.append((kind, points, ends))
    return polygons


def main():
    timed = "--time" in sys.argv[1:]
    args = [a for a in sys.argv[1:] if a != "--time"]
    polygons = read(args[0])
    if timed:
        f32 = mapbox_earcut.triangulate_float32
        f64 = mapbox_earcut.triangulate_float64
        start = time.perf_counter()
        for kind, points, ends in polygons:
            (f32 if kind == "f" else f64)(points, ends)
        print(f"{time.perf_counter() - start:.6f}")
        return
    out = open(args[1], "w") if len(args) > 1 else sys.stdout
    for kind, points, ends in polygons:
        if kind == "f":
            result = mapbox_earcut.triangulate_float32(points, ends)
        else:
            result = mapbox_earcut.triangulate_float64(points, ends)
        out.write(" ".join(str(int(i)) for i in result) + "\n")


if __name__ == "__main__":
    main()
