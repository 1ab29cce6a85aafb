#pragma once

#include "gltf-converter/Geojson.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The outline work of the stroke and wall styles: a band of a given width along a polygon's outline, the rest of
// the polygon beside it, a thin strip along the inside of the band, and door gaps cut through the band where a
// route-graph node stands on the outline. Computed on an integer grid of 2^20 units per world unit with the
// polygon clipper, then turned back into float polygons for triangulation. Rings that come out are closed (the
// last point repeats the first).
//
// Uses the converter's message log: one conversion at a time, on one thread.
namespace g2g::PolygonOffset {

using Point2 = Geojson::Point2;
using Ring = Geojson::Ring;
using Polygon = Geojson::Polygon;
using Polygons = std::vector<Polygon>;
// A layer's door strips: closed rings, built once per layer and shared by every polygon of it.
using DoorMasks = std::shared_ptr<const std::vector<Ring>>;

constexpr double GridScale = 1048576.0; // 2^20 grid units per world unit

// (band, rest): the band of strokeWidth along the outline less the door masks, grown a little so that it overlaps
// the rest instead of leaving a crack between them; the rest is what the band leaves of the polygon.
std::pair<Polygons, Polygons> SplitStroke(const Polygon& polygon, float strokeWidth, const DoorMasks& doorMasks);
// (outline, inner): the part of the rest within outlineWidth of the band, and the remainder of the rest.
std::pair<Polygons, Polygons> SplitOutline(const Polygons& band, const Polygons& rest, float outlineWidth);

// One mask per graph node that stands on a geometry of the layer: a strip of 2 x halfDoor along the geometry's
// outline and thickness to each side of it, or a rectangle there when the strip cannot be made. Never null.
DoorMasks BuildDoorMasks(const Geojson& geojson, std::int32_t layerIndex, float halfDoor, float thickness);
// The strip along the outline nearest the point; throws std::logic_error (after a warning) when there is none.
Ring BuildOffsetMask(const Polygons& polygons, Point2 point, float halfDoor, float thickness);
// The unit direction of the outline segment nearest the point; throws std::logic_error when there is none.
Point2 FindTangentInMultiPolygon(const Polygons& polygons, Point2 point);
// The closed strip reaching thickness to each side of the open polyline, with square-cut ends.
Ring OffsetPolyline(const std::vector<Point2>& points, float thickness);

// The polygons as one GeoJSON feature of a "MultiPolygon" geometry, for looking at what the steps above made.
nlohmann::json ToFeature(const Polygons& polygons);

} // namespace g2g::PolygonOffset
