# Oracle for the triangulation: mapbox-earcut (the C++ earcut) over each polygon of a JSON list, in single
# precision as the converter holds points. Usage: python3 earcut_oracle.py <polygons.json>; prints a JSON list of
# {"triangles", "area"}, the area summed over the triangles in double precision.
import json
import sys

import mapbox_earcut
import numpy as np


def main():
    with open(sys.argv[1]) as f:
        polygons = json.load(f)
    out = []
    for rings in polygons:
        points = np.array([p for ring in rings for p in ring], dtype=np.float32).reshape(-1, 2)
        ends = np.cumsum([len(ring) for ring in rings]).astype(np.uint32)
        indices = mapbox_earcut.triangulate_float32(points, ends).reshape(-1, 3)
        p = points.astype(np.float64)
        a, b, c = p[indices[:, 0]], p[indices[:, 1]], p[indices[:, 2]]
        cross = (b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0])
        out.append({"triangles": int(len(indices)), "area": float(np.abs(cross).sum() / 2)})
    json.dump(out, sys.stdout)


main()
