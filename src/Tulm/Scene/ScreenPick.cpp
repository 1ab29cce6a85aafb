/*
 * Tests points, segments and boxes against a pick ray. The pixel tests subtract the camera
 * position, project to the window and compare squared distances from the pointer. Picking a
 * segment adds a stage in 3D, where the closest point between two lines tells how far along the
 * segment the ray passes. The box test uses no pixels.
 */
#include "Tulm/Scene/ScreenPick.h"

#include <algorithm>
#include <cmath>

namespace Tulm {

using namespace filament::math;

namespace {

double2 project(const PickRay& ray, const double3& relative) {
    const double4 q = transformPoint(ray.windowFromRelative, relative);
    return {q.x / q.w, q.y / q.w};
}

double2 pointer(const PickRay& ray) {
    return {ray.x, ray.y};
}

double squaredDistance(const double2& a, const double2& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::fma(dx, dx, dy * dy);
}

} // namespace

double4 transformPoint(const mat4& m, const double3& p) {
    return m * double4(p, 1.0);
}

bool pickPointOnScreen(const PickRay& ray, const double3& point, double* outSquaredDistance, double radius) {
    const double d = squaredDistance(pointer(ray), project(ray, point - ray.cameraPosition));
    const double r = ray.pixelScale * radius;
    if (outSquaredDistance && r * r > d) {
        *outSquaredDistance = d;
    }
    return d < r * r;
}

bool pickSegmentOnScreen(const PickRay& ray, const double3& a, const double3& b, double3* outPoint,
                         double* outSquaredDistance, double radius) {
    const double3 A = a - ray.cameraPosition;
    const double3 B = b - ray.cameraPosition;
    const double2 pa = project(ray, A);
    const double2 pb = project(ray, B);
    const double2 ab = pb - pa;
    const double L = ab.x * ab.x + ab.y * ab.y;
    double d;
    if (std::abs(L) < 0.0001) {
        // The segment is seen end-on: no line to measure against.
        d = squaredDistance(pointer(ray), pa);
    } else {
        // s is not clamped, so this measures to the endless line: with pa (0, 0), pb (10, 0) and
        // the pointer at (15, 3), s is 1.5 and d is 9, although the pointer is past pb.
        const double s = ((ray.x - pa.x) * ab.x + (ray.y - pa.y) * ab.y) / L;
        d = squaredDistance(pointer(ray), pa + s * ab);
    }
    const double r = ray.pixelScale * radius;
    // The negated less-than also refuses a NaN distance, which d >= r * r would let through.
    if (!(d < r * r)) {
        return false;
    }
    double t = 0.0;
    const double3 closest =
        closestPointsBetweenLines(A, B, ray.relativeNear, ray.relativeNear + ray.relativeDirection, &t);
    // The screen test accepts the whole projected line; the ray's own closest point bounds it to the segment.
    if (t < 0.0 || t > 1.0) {
        return false;
    }
    if (outPoint) {
        *outPoint = closest + ray.cameraPosition;
    }
    if (outSquaredDistance) {
        *outSquaredDistance = d;
    }
    return true;
}

bool segmentNearPointer(const PickRay& ray, const double3& a, const double3& b, double tolerance) {
    const double2 pa = project(ray, a - ray.cameraPosition);
    const double2 pb = project(ray, b - ray.cameraPosition);
    const double2 ab = pb - pa;
    const double L = ab.x * ab.x + ab.y * ab.y;
    double s = 0.0;
    if (L >= 1e-12) {
        // Clamping stops at the ends: for pa (0, 0), pb (10, 0) and the pointer at (15, 3), s
        // becomes 1 and the squared distance 34, so a tolerance of 6 accepts and 5 refuses.
        s = std::clamp(((ray.x - pa.x) * ab.x + (ray.y - pa.y) * ab.y) / L, 0.0, 1.0);
    }
    return squaredDistance(pointer(ray), pa + s * ab) <= tolerance * tolerance;
}

double3 closestPointsBetweenLines(const double3& a, const double3& b, const double3& c, const double3& d, double* t) {
    const double3 u = b - a;
    const double3 v = d - c;
    const double3 w = a - c;
    const double uu = dot(u, u);
    const double uv = dot(u, v);
    const double vv = dot(v, v);
    const double uw = dot(u, w);
    const double vw = dot(v, w);
    const double denominator = uu * vv - uv * uv;
    double s = 0.0;
    // The denominator is uu * vv times the squared sine of the angle between the lines, so it
    // vanishes as they become parallel.
    if (std::abs(denominator) > 1e-12 * std::max(1.0, uu * vv)) {
        s = (uv * vw - vv * uw) / denominator;
    }
    if (t) {
        *t = s;
    }
    return a + s * u;
}

bool intersectRayBox(const double3& nearPoint, const double3& direction, const mat4& boxMatrix, double* outDistance) {
    const double determinant = det(boxMatrix);
    if (!std::isfinite(determinant) || determinant == 0.0) {
        return false;
    }
    const mat4 toUnitCube = inverse(boxMatrix);
    const double4 p = toUnitCube * double4(nearPoint, 1.0);
    // A w of 0 keeps the box's translation out of the direction. The result is not normalised, so
    // t means the same here as along the original ray.
    const double4 dir = toUnitCube * double4(direction, 0.0);
    double tMin = -INFINITY;
    double tMax = INFINITY;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(dir[axis]) < 0.0001) {
            if (p[axis] < -1.0 || p[axis] > 1.0) {
                return false;
            }
            continue;
        }
        double t1 = (-1.0 - p[axis]) / dir[axis];
        double t2 = (1.0 - p[axis]) / dir[axis];
        if (t1 > t2) {
            std::swap(t1, t2);
        }
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
        if (tMin > tMax) {
            return false;
        }
    }
    if (tMax < 0.0) {
        return false;
    }
    // A negative tMin means the ray starts inside, so the exit counts. For an identity box, near
    // point (0, 0, 5) and direction (0, 0, -2), t runs from 2 to 3 and the distance is 4.
    if (outDistance) {
        *outDistance = (tMin >= 0.0 ? tMin : tMax) * length(direction);
    }
    return true;
}

} // namespace Tulm
