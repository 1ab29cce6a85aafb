#pragma once

#include "Tulm/Shape/Feature.h"

#include <cstdint>

// The simplicity test and ring nesting of feature records, in double and float precision (the float record is
// the same record with float vertices). Both sweep the ground plane (x, -z). Main thread (the plan view).
namespace Tulm::Impl {

// Simple: no edge of (almost) zero length (squared length below 1e-8, in 3D and in the ground plane), no ring that
// stores its closing vertex, and no two edges of segments of 3 or more vertices that cross; touching is not
// crossing. Segments of 2 vertices take part only in the length test. A feature whose segments reach past its
// vertices is not simple.
bool isSimpleFeature(const FeatureT<double, uint32_t>& feature);
bool isSimpleFeature(const FeatureT<float, uint32_t>& feature);

// Sets the `parent` of every ring (a `Ring` segment of 3 or more vertices, 4 or more when it is also a polyline)
// that lies inside another ring to the segment index of the outermost ring of its group; other segments keep
// theirs. `plane` must be 0, 1 or 2 (any other value changes nothing); every value sweeps the ground plane.
void assignRingParents(FeatureT<double, uint32_t>& feature, uint8_t plane);
void assignRingParents(FeatureT<float, uint32_t>& feature, uint8_t plane);

} // namespace Tulm::Impl
