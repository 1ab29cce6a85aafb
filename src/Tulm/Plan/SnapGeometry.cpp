/*
 * Empties the gathered snap geometry by swapping in fresh vectors, since clear() would keep their
 * capacity.
 */
#include "Tulm/Plan/SnapGeometry.h"

namespace Tulm::Plan {

void SnapGeometry::release() {
    std::vector<Line>().swap(lines);
    std::vector<Crossing>().swap(crossings);
    boundsMin = filament::math::double3(DBL_MAX);
    boundsMax = filament::math::double3(-DBL_MAX);
}

} // namespace Tulm::Plan
