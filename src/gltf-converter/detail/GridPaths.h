#pragma once

// The grid-level steps of PolygonOffset, for its tests.
#include "gltf-converter/PolygonOffset.h"
#include "gltf-converter/detail/Clipper64.h"

#include <cstdint>

namespace g2g::PolygonOffset {

// trunc(v x 2^20) in single precision; throws std::range_error for a value the grid cannot hold.
std::int64_t ToGrid(float v);
float FromGrid(std::int64_t g);

// The outer ring made counter-clockwise and the holes clockwise.
Clip::Paths64 ToPaths64(const Polygon& polygon);
Clip::Path64 ToPath64(const std::vector<Point2>& points);
Clip::Paths64 OffsetPaths(const Clip::Paths64& paths, std::int64_t delta);
// The union (even-odd) as polygons: every outer ring with its holes, islands after them, rings closed.
Polygons ToPolygons(const Clip::Paths64& paths);
Clip::Paths64 UnionAll(const Polygons& polygons);
Clip::Paths64 DoorMaskPaths(const std::vector<Ring>& masks);

} // namespace g2g::PolygonOffset
