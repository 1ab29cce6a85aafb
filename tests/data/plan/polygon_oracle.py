"""Polygon oracle: shapely's centroid, bounds and point coverage of one polygon with holes.

Argument: {"shell": [[x, y], ...], "holes": [[[x, y], ...], ...], "points": [[x, y], ...]} in GeoJSON plane
coordinates. Output: {"centroid": [x, y], "bounds": [minx, miny, maxx, maxy], "covers": [bool per point]}, where a
point on the boundary is covered.
"""
import json
import sys

from shapely.geometry import Point, Polygon

data = json.loads(sys.argv[1])
polygon = Polygon(data["shell"], data["holes"])
print(json.dumps({
    "centroid": [polygon.centroid.x, polygon.centroid.y],
    "bounds": list(polygon.bounds),
    "covers": [polygon.covers(Point(p)) for p in data["points"]],
}))
