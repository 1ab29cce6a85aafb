/*
 * Supplies the answers of objects without segments, pickable vertices or an interior (false, -1 or
 * zero points, with output arguments left untouched), and the frustum test for a single point.
 */
#include "Tulm/Plan/Object.h"

#include "Tulm/Draw/Frustum.h"

namespace Tulm::Plan {

using filament::math::double3;

bool Object::segmentIndices(int, int&, int&) const {
    return false;
}

bool Object::segmentPoints(int, double3&, double3&) const {
    return false;
}

std::pair<double3, double3> Object::segment(int) const {
    return {double3(0.0), double3(0.0)};
}

int Object::pickVertex(const PickContext*, double3*, int, int, double) const {
    return -1;
}

int Object::pickSegment(const PickContext*, double3*, int, int, double) const {
    return -1;
}

bool Object::contains(const double3&, int) const {
    return false;
}

bool pointVisible(const Impl::Frustum& frustum, const double3& point) {
    // Inside is the negative side of a plane, so distance 0 to just one plane already rejects the
    // point.
    for (int k = 0; k < 6; ++k) {
        // Written so that NaN counts as outside.
        if (!(frustum.distance(k, point) < 0.0)) {
            return false;
        }
    }
    return true;
}

} // namespace Tulm::Plan
