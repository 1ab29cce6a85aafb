#!/usr/bin/python3
"""Buffers geometries with python3-shapely (the same GEOS) for comparison.

Arguments: input file, output file, quadrant segments, then one or more distances. The input holds one WKT
geometry a line; the buffer uses round caps and joins with mitre limit 5. Output: for each distance, per input one
line "<polygons> <area> <vertices>", the vertices counted per ring without the closing repeat.
"""
import sys

import shapely.wkt


def polygons(geometry):
    if geometry.is_empty:
        return []
    if geometry.geom_type == "Polygon":
        return [geometry]
    return [g for g in geometry.geoms if g.geom_type == "Polygon"]


def main():
    source, target, quadsegs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    distances = [float(d) for d in sys.argv[4:]]
    with open(source) as f:
        geometries = [shapely.wkt.loads(line) for line in f if line.strip()]
    with open(target, "w") as out:
        for distance in distances:
            for geometry in geometries:
                result = geometry.buffer(distance, quadsegs, cap_style=1, join_style=1, mitre_limit=5.0)
                parts = polygons(result)
                rings = [r for p in parts for r in [p.exterior, *p.interiors]]
                vertices = sum(len(r.coords) - 1 for r in rings)
                out.write("%d %.17g %d\n" % (len(parts), sum(p.area for p in parts), vertices))


main()
