"""Geometry oracle: shapely's containment and segment intersection on the ground plane (x, z).

Input: {"polygons": [[[x, z], ...], ...], "points": [[x, z], ...], "segments": [[[px, pz], [qx, qz], [ax, az],
[bx, bz]], ...]}.
Output: {"contains": [[bool per point] per polygon], "boundary": [[distance to the outline per point] per polygon],
"crossings": [{"hit": bool, "at": [x, z] or null, "margin": d}, ...]} where "margin" is the smallest distance from
an end of either segment to the other segment (near 0 the answer depends on rounding).
"""
import json
import sys

from shapely.geometry import LineString, Point, Polygon

data = json.load(sys.stdin)
polygons = [Polygon(ring) for ring in data["polygons"]]
points = [Point(p) for p in data["points"]]

out = {"contains": [], "boundary": [], "crossings": []}
for polygon in polygons:
    out["contains"].append([polygon.contains(p) for p in points])
    out["boundary"].append([polygon.exterior.distance(p) for p in points])
for p, q, a, b in data["segments"]:
    first, second = LineString([p, q]), LineString([a, b])
    hit = first.intersects(second)
    at = None
    if hit:
        meet = first.intersection(second)
        if meet.geom_type == "Point":
            at = [meet.x, meet.y]
    margin = min(second.distance(Point(p)), second.distance(Point(q)), first.distance(Point(a)),
                 first.distance(Point(b)))
    out["crossings"].append({"hit": hit, "at": at, "margin": margin})
json.dump(out, sys.stdout)
