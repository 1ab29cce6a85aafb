#pragma once

#include "studio/document/DocumentMath.h"

namespace Tulm::Studio::IntegrationUI {

class GeometryItem;

// Whether a geometry's area holds a point, on the ground plane (x and z; the height does not count). Only the
// closed rings of the shape enclose anything, by the even-odd rule, so holes are outside; an open polyline or a
// point set holds nothing.
bool shapeContains(const GeometryItem& geometry, const double3& point);

} // namespace Tulm::Studio::IntegrationUI
