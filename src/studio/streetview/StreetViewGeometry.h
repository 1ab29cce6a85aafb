#pragma once

#include <math/mat4.h>
#include <math/vec2.h>

namespace Tulm::Studio::StreetViewGeometry {

// The factor that brings a marker whose unit spans `share` of the viewport width into `range` (lower bound first,
// so a share that is not a number takes the lower bound); 0 when the share gives no finite factor.
double markerScale(double share, const filament::math::float2& range);

// The near-plane rectangle of a pinhole camera with intrinsics fx, fy, cx, cy (pixels) and an image of w x h.
struct ShotFrustum {
    double left = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double top = 0.0;
};
ShotFrustum shotFrustum(double fx, double fy, double cx, double cy, double w, double h, double near);
// The perspective projection of that rectangle between near and far.
filament::math::mat4 shotProjection(const ShotFrustum& f, double near, double far);

// The lower-left corner of a hover preview `width` x `height` (normalised device units) that hangs off B, the point
// beyond the arrow's tip, on the side away from the tip A.
filament::math::float2 previewOrigin(const filament::math::double2& a, const filament::math::double2& b, double width,
                                     double height);

} // namespace Tulm::Studio::StreetViewGeometry
