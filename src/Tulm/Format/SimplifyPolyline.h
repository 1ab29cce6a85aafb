#pragma once

#include <math/vec3.h>

#include <vector>

namespace Tulm::Format {

// Reduces a polyline for drawing: a radial pass drops points closer than the tolerance to the last kept one, then
// Douglas-Peucker keeps the points farther than the tolerance from the chord of their range. The ends always stay.
// A tolerance of 0 or fewer than three points converts the points unchanged.
std::vector<filament::math::float3> simplifyPolyline(const std::vector<filament::math::double3>& points,
                                                     double tolerance);

} // namespace Tulm::Format
