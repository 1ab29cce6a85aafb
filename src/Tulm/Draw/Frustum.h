#pragma once

#include <math/mat4.h>
#include <math/vec3.h>
#include <math/vec4.h>

namespace Tulm::Impl {

// A clip volume: the six planes (left, right, bottom, top, far, near) of a clip matrix, each with a unit normal
// pointing out of the volume, and the matrix they came from. A point is outside a plane when its signed distance
// is above 0, so points on a plane are inside. The draw list clips with it; the street view, the plan view and
// the point clouds share it.
struct Frustum {
    filament::math::double4 planes[6];
    filament::math::mat4 matrix;

    void setMatrix(const filament::math::mat4& m);

    double distance(int plane, const filament::math::double3& p) const {
        const filament::math::double4& q = planes[plane];
        return q.x * p.x + q.y * p.y + q.z * p.z + q.w;
    }
    // Bit k set: outside plane k; `distances` receives the six signed distances.
    unsigned outcode(const filament::math::double3& p, double distances[6]) const;
    bool containsPoint(const filament::math::double3& p) const;

    // Whether part of p0-p1 lies inside; the visible part runs from t0 to t1 (0..1 along the segment), with end
    // points q0 and q1.
    bool clipSegment(const filament::math::double3& p0, const filament::math::double3& p1,
                     filament::math::double3& q0, filament::math::double3& q1, double* t0 = nullptr,
                     double* t1 = nullptr) const;
    // The same with the ends' outcodes and plane distances already known (a polyline shares each point between
    // two segments).
    bool clipSegment(const filament::math::double3& p0, const filament::math::double3& p1, unsigned code0,
                     unsigned code1, const double s0[6], const double s1[6], filament::math::double3& q0,
                     filament::math::double3& q1, double* t0, double* t1) const;
};

} // namespace Tulm::Impl
