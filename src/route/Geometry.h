#pragma once

#include <math/vec3.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The geometric tests of route finding. They work on the ground plane: x and z are its axes and y, the height,
// takes no part. Polygons are closed implicitly (the last vertex joins the first), orientation does not matter and
// holes are not modelled. Any thread may call these; they keep no state.
namespace Router {

using float3 = filament::math::float3;
using Polygon = std::vector<float3>;
// Named polygons, iterated in byte-wise order of their names.
using PolygonSet = std::map<std::string, Polygon>;
// Crossing parameters (t, u): t along the first segment, u along the second, 0 at a start and 1 at an end.
using Crossing = std::pair<float, float>;

// Even-odd containment on the x-z plane; a polygon of fewer than three vertices contains nothing.
bool polygonContains(const Polygon& polygon, const float3& point);

// The names of the polygons of the set that contain the point.
std::set<std::string> polygonsContaining(const PolygonSet& polygons, const float3& point);

// The first name, in set order, of a polygon that contains the point; the empty text when none does.
const std::string& regionName(const PolygonSet& regions, const float3& point);

// Where the segment p-q meets the line through a-b and back. Parallel (and collinear) segments answer
// (FLT_MAX, FLT_MAX), outside every range a caller tests.
Crossing crossSegments(const float3& p, const float3& q, const float3& a, const float3& b);

// Whether the segment from-to crosses a side of the polygon (sides in vertex order, then the closing side): the
// first side met with 0.001 < t < 0.999 and 0 <= u <= 1 decides, and its parameters go to `crossing` when given.
// A polygon of fewer than two vertices has no sides.
bool crossesOutline(const Polygon& polygon, const float3& from, const float3& to, Crossing* crossing = nullptr);

// Moves every point of a ring by `distance` along its corner's bisector (y becomes 0), so that a path running
// along the original outline falls clearly on one side of the new one. A ring whose last point repeats its first
// keeps that closing point; an open ring is taken as closed implicitly. Points that repeat their neighbour are
// stepped over, and the miter is limited to four times the distance so that a spike cannot fling a point away.
// Distance 0, or fewer than three distinct points, gives a plain copy.
Polygon offsetRing(const Polygon& ring, float distance);

} // namespace Router
