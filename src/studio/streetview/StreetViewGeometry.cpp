/*
 * Does the stateless arithmetic for markers, shot cameras and hover previews; a shot's projection
 * takes two steps, intrinsics to near-plane rectangle, then rectangle to matrix.
 */
#include "studio/streetview/StreetViewGeometry.h"

#include <cmath>

namespace Tulm::Studio::StreetViewGeometry {

using namespace filament::math;

// With range 0.02 to 0.05, a share of 0.01 gives factor 2 and 0.1 gives 0.5. A zero share divides
// to infinity and returns 0.
double markerScale(double share, const float2& range) {
    double clamped = share > double(range.x) ? share : double(range.x);
    clamped = clamped < double(range.y) ? clamped : double(range.y);
    const double k = clamped / share;
    return std::isfinite(k) && k > 0.0 ? k : 0.0;
}

// Image rows count downwards, so `cy` measures up to the top edge.
ShotFrustum shotFrustum(double fx, double fy, double cx, double cy, double w, double h, double near) {
    ShotFrustum f;
    f.left = -cx * near / fx;
    f.right = (w - cx) * near / fx;
    f.top = cy * near / fy;
    f.bottom = -(h - cy) * near / fy;
    return f;
}

mat4 shotProjection(const ShotFrustum& f, double near, double far) {
    mat4 p(0.0);
    p[0][0] = 2.0 * near / (f.right - f.left);
    p[1][1] = 2.0 * near / (f.top - f.bottom);
    p[2][0] = (f.right + f.left) / (f.right - f.left);
    p[2][1] = (f.top + f.bottom) / (f.top - f.bottom);
    p[2][2] = -(far + near) / (far - near);
    p[2][3] = -1.0;
    p[3][2] = -2.0 * far * near / (far - near);
    return p;
}

float2 previewOrigin(const double2& a, const double2& b, double width, double height) {
    return float2(float(a.x > b.x ? b.x - width : b.x), float(a.y > b.y ? b.y - height : b.y));
}

} // namespace Tulm::Studio::StreetViewGeometry
