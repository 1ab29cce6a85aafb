# Oracle for the stroke bands: rebuilds each case's band, rest, outline and inner parts with shapely (GEOS) from
# its description and compares them with the converter's. Usage: python3 shapely_bands.py <cases.json>; prints one
# JSON object: case name to part name to {ours, expected, symdiff} areas.
import json
import sys

from shapely.geometry import LineString, Polygon
from shapely.ops import unary_union

MITRE = {"join_style": 2, "mitre_limit": 10.0}


def polygons(parts):
    return unary_union([Polygon(p[0], p[1:]) for p in parts if p and len(p[0]) >= 3])


# The region within thickness of an open polyline, square-cut at its ends and mitred at its corners. GEOS leaves
# out slivers on the inner side of a leg shorter than the thickness; the legs' own strips put them back.
def strip(polyline, thickness):
    whole = LineString(polyline).buffer(thickness, cap_style=2, **MITRE)
    legs = [LineString(polyline[i : i + 2]).buffer(thickness, cap_style=2) for i in range(len(polyline) - 1)]
    return unary_union([whole] + legs)


def expected(case):
    rings = case["polygon"]
    polygon = Polygon(rings[0], rings[1:])
    inside = polygon.buffer(-case["strokeWidth"], **MITRE)
    band = polygon.difference(inside)
    masks = [strip(d["polyline"], d["thickness"]) for d in case["doors"]]
    if masks:
        band = band.difference(unary_union(masks))
    band = band.buffer(case["overlap"], **MITRE)
    rest = polygon.difference(band)
    parts = {"band": band, "rest": rest}
    if "outlineWidth" in case:
        grown = band.buffer(case["outlineWidth"], **MITRE) if case["outlineWidth"] > 0 else band
        parts["outline"] = rest.intersection(grown)
        parts["inner"] = rest.difference(grown)
    for i, mask in enumerate(masks):
        parts["mask%d" % i] = mask
    return parts


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    report = {}
    for case in cases:
        result = {}
        for name, shape in expected(case).items():
            ours = polygons(case["ours"].get(name, []))
            result[name] = {
                "ours": ours.area,
                "expected": shape.area,
                "symdiff": ours.symmetric_difference(shape).area,
            }
        report[case["name"]] = result
    json.dump(report, sys.stdout)


main()
