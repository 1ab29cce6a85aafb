#pragma once

#include <math/mat4.h>
#include <math/vec3.h>
#include <math/vec4.h>

namespace Tulm::Impl {

// A clip volume: the six planes (left, right, bottom, top, far, near) of a clip matrix, each with a unit normal
// pointing out of the volume, and the matrix they came from. A point is outside a plane when its signed distance
// is above 0, so points on a plane are inside. A plane whose normal has no length (the far plane of an infinite
// projection) holds nothing out. The draw list clips with it; the street view, the plan view and
// the point clouds share it.
struct Frustum {
    filament::math::double4 planes[6];
    filament::math::mat4 matrix;

    void setMatrix(const filament::math::mat4& m);

    double distance(int plane, const filament::math::double3& p) const {
        const double* q = &planes[plane].x;
        return q[0] * p.x + q[1] * p.y + q[2] * p.z + q[3];
    }
    // Bit k set: outside plane k; `distances` receives the six signed distances.
    unsigned outcode(const filament::math::double3& p, double distances[6]) const {
        unsigned code = 0;
        for (int k = 0; k < 6; ++k) {
            const double* q = &planes[k].x;
            distances[k] = q[0] * p.x + q[1] * p.y + q[2] * p.z + q[3];
            code |= unsigned(distances[k] > 0.0) << k;
        }
        return code;
    }
    bool containsPoint(const filament::math::double3& p) const;
    // Whether the axis-aligned box centre +- halfExtents (zero or positive) is at least partly inside: false as soon
    // as the box lies wholly on the outer side of one plane, a box touching a plane from outside included. Near the
    // volume's edges a box that misses it may still be reported (the test never looks at corners across planes).
    bool intersectsBox(const filament::math::double3& center, const filament::math::double3& halfExtents) const;

    // Whether part of p0-p1 lies inside; the visible part runs from t0 to t1 (0..1 along the segment), with end
    // points q0 and q1.
    bool clipSegment(const filament::math::double3& p0, const filament::math::double3& p1, filament::math::double3& q0,
                     filament::math::double3& q1, double* t0 = nullptr, double* t1 = nullptr) const;
};

} // namespace Tulm::Impl
