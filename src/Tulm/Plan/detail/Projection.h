#pragma once

#include "Tulm/Scene/PickContext.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

namespace Tulm::Plan::detail {

// A world point in window pixels through the single-precision copy of a pick record: made relative to the
// camera in doubles first, so map-scale positions keep their precision.
inline filament::math::float2 pixelsF(const PickRayF& ray, const filament::math::double3& p) {
    const filament::math::float3 q(p - filament::math::double3(ray.cameraPosition));
    const filament::math::float4 h = ray.windowFromRelative * filament::math::float4(q, 1.0f);
    return {h.x / h.w, h.y / h.w};
}

// The same in double precision, with the depth as third component.
inline filament::math::double3 pixels(const PickRay& ray, const filament::math::double3& p) {
    const filament::math::double4 h = ray.windowFromRelative * filament::math::double4(p - ray.cameraPosition, 1.0);
    return h.xyz / h.w;
}

// A world point through a world-to-pixel matrix, divided by w.
inline filament::math::double3 through(const filament::math::mat4& m, const filament::math::double3& p) {
    const filament::math::double4 h = m * filament::math::double4(p, 1.0);
    return h.xyz / h.w;
}

// The out-code of a point against the rectangle [x0, x1] x [y0, y1]: 1 left, 2 right, 4 below, 8 above.
template <typename T> int outcode(T x, T y, T x0, T y0, T x1, T y1) {
    return (x < x0 ? 1 : (x > x1 ? 2 : 0)) | (y < y0 ? 4 : (y > y1 ? 8 : 0));
}

// Whether the line through a and b separates the corners (x0, y0) and (x1, y1), or else (x0, y1) and (x1, y0);
// a negative value of the line function is one side, zero and positive values the other.
template <typename T> bool splitsCorners(T ax, T ay, T bx, T by, T x0, T y0, T x1, T y1) {
    const T nx = ay - by;
    const T ny = bx - ax;
    auto side = [&](T qx, T qy) { return nx * (qx - ax) + ny * (qy - ay) < T(0); };
    return side(x0, y0) != side(x1, y1) || side(x0, y1) != side(x1, y0);
}

} // namespace Tulm::Plan::detail
