/*
 * Works out where the camera's view volume cuts the ground and tests cells against that area. The
 * eight clip-space corners are taken to camera-relative space, the twelve edges between them are
 * cut with the ground plane, and the convex hull of the cuts is stored both as a closed polygon
 * and as inward edge lines. A cell test then needs both forms: the polygon's edges are clipped to
 * the cell, and the cell's corners are checked against the lines. Results hold for the camera last
 * given to compute(), which has to run before the cell tests of a frame.
 */
#include "Tulm/Carto/TileTree.h"

#include <math/vec4.h>

#include <algorithm>
#include <cmath>

namespace Tulm {

namespace {

using filament::math::double2;
using filament::math::double3;
using filament::math::double4;

// Smallest height difference along an edge, or height component of a ray, that still counts as
// crossing the plane; below it the division for t would blow up.
constexpr double kParallel = 1e-8;
// Below this |w| a corner lies at infinity (or behind the eye): it gives a direction, not a point.
constexpr double kInfinite = 1e-12;

// Corner numbers are bit masks: bit 0 is clip x, bit 1 is y, bit 2 is z, set for +1. The two
// corners of an edge differ in exactly one bit, as 5 (101) and 7 (111) do in y.
constexpr int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {0, 4}, {1, 5},
                               {2, 6}, {3, 7}, {4, 5}, {5, 7}, {7, 6}, {6, 4}};

// Positive when o, a, b turn counter-clockwise, zero when they lie on one line.
double cross(const double2& o, const double2& a, const double2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double distance2(const double2& a, const double2& b) {
    const double2 d = b - a;
    return d.x * d.x + d.y * d.y;
}

// Graham scan: counter-clockwise, no collinear points; fewer than three points when there is no hull.
std::vector<double2> convexHull(std::vector<double2> points) {
    if (points.size() < 3) {
        return {};
    }
    // With the lowest point as pivot (leftmost on a tie) the others lie within a half turn around
    // it, so the sign of `cross` alone can order them by angle.
    const auto pivot = std::min_element(points.begin(), points.end(), [](const double2& a, const double2& b) {
        return a.y < b.y || (a.y == b.y && a.x < b.x);
    });
    std::iter_swap(points.begin(), pivot);
    const double2 p = points.front();
    std::sort(points.begin() + 1, points.end(), [&](const double2& a, const double2& b) {
        const double turn = cross(p, a, b);
        return turn > 0 || (turn == 0 && distance2(p, a) < distance2(p, b));
    });
    // Of each run collinear with the pivot only the farthest stays.
    std::vector<double2> kept{p};
    for (size_t k = 1; k < points.size(); ++k) {
        // Also drops repeated points, which are expected: a corner lying on the ground is added
        // once by each finite edge that meets it. With pivot (0, 0), the points (1, 1) and (2, 2)
        // give 0, so only (2, 2) stays.
        while (k + 1 < points.size() && cross(p, points[k], points[k + 1]) == 0) {
            ++k;
        }
        kept.push_back(points[k]);
    }
    if (kept.size() < 3) {
        return {};
    }
    std::vector<double2> stack{kept[0], kept[1], kept[2]};
    for (size_t k = 3; k < kept.size(); ++k) {
        // A right turn or a straight run means the middle point is not a hull corner.
        while (stack.size() >= 2 && cross(stack[stack.size() - 2], stack.back(), kept[k]) <= 0) {
            stack.pop_back();
        }
        stack.push_back(kept[k]);
    }
    return stack.size() >= 3 ? stack : std::vector<double2>{};
}

// The ground lies at -cameraY in camera-relative space, and v is turned back into z. A zero w
// gives an infinity or NaN, which the caller has to filter.
double pixelY(const filament::math::mat4& windowFromRelative, double cameraY, const double2& q) {
    const double4 point(q.x, -cameraY, -q.y, 1.0);
    const double4 window = windowFromRelative * point;
    return window.y / window.w;
}

} // namespace

void TileTree::Footprint::compute(const Camera& camera) {
    computed = true;
    windowFromRelative = camera.windowFromRelative;
    position = camera.position;
    ground.clear();
    plane.clear();
    hull.clear();
    lines.clear();

    double4 corners[8];
    for (int i = 0; i < 8; ++i) {
        const double4 clip((i & 1) ? 1.0 : -1.0, (i & 2) ? 1.0 : -1.0, (i & 4) ? 1.0 : -1.0, 1.0);
        corners[i] = camera.relativeFromClip * clip;
    }
    const double planeY = -position.y;
    const auto finite = [](const double4& c) { return c.w > kInfinite; };
    for (const auto& edge : kEdges) {
        const double4& ha = corners[edge[0]];
        const double4& hb = corners[edge[1]];
        if (!finite(ha) && !finite(hb)) {
            continue; // an edge of the far plane at infinity
        }
        if (!finite(ha) || !finite(hb)) {
            // A ray from the finite corner towards the infinite one.
            const double3 a = finite(ha) ? ha.xyz / ha.w : hb.xyz / hb.w;
            double3 d = finite(ha) ? hb.xyz : ha.xyz;
            // The point at infinity lies ahead, as the finite corner does: the homogeneous sign may say otherwise.
            if (dot(d, a) < 0) {
                d = -d;
            }
            if (a.y == planeY) {
                ground.push_back(a);
            } else if (std::abs(d.y) >= kParallel) {
                // `d` is not normalised, so t is no distance, only its sign matters: t <= 0 lies
                // behind the start. With planeY = -100, a.y = -1 and d.y = -0.5, t is 198.
                const double t = (planeY - a.y) / d.y;
                if (t > 0) {
                    ground.push_back(a + t * d);
                }
            }
            continue;
        }
        const double3 a = ha.xyz / ha.w;
        const double3 b = hb.xyz / hb.w;
        if (a.y != planeY && b.y != planeY) {
            if (std::abs(b.y - a.y) < kParallel) {
                continue;
            }
            // With planeY = -100, a.y = -1 and b.y = -401, t is 99 / 400 = 0.2475. The ends are
            // excluded here because a corner exactly on the plane takes the other branch.
            const double t = (planeY - a.y) / (b.y - a.y);
            if (t > 0 && t < 1) {
                ground.push_back(a + t * (b - a));
            }
        } else {
            if (a.y == planeY) {
                ground.push_back(a);
            }
            if (b.y == planeY) {
                ground.push_back(b);
            }
        }
    }
    for (const double3& g : ground) {
        if (std::isfinite(g.x) && std::isfinite(g.z)) {
            plane.emplace_back(g.x, -g.z);
        }
    }
    if (plane.size() > 2) {
        hull = convexHull(plane);
    }
    // Too few cuts, or cuts all on one line, leave no area; the empty hull makes isVisible()
    // answer false.
    if (hull.size() < 3) {
        hull.clear();
        return;
    }
    hull.push_back(hull.front());
    for (size_t k = 0; k + 1 < hull.size(); ++k) {
        const double2& p = hull[k];
        const double2& q = hull[k + 1];
        const double length = std::sqrt(distance2(p, q));
        Line line;
        // (a, b) is the edge direction turned a quarter to the left, which points inwards on a
        // counter-clockwise polygon. For p = (0, 0) and q = (10, 0) the line is (0, 1, 0), and the
        // inner point (5, 3) gives 3.
        line.a = (p.y - q.y) / length;
        line.b = (q.x - p.x) / length;
        line.c = -(line.a * p.x + line.b * p.y);
        lines.push_back(line);
    }
}

bool TileTree::Footprint::isVisible(const filament::math::double3& centre, const filament::math::double3& half) const {
    if (hull.empty() || !computed) {
        return false;
    }
    const double cy = position.y;
    const double xMin = centre.x - half.x - position.x, xMax = centre.x + half.x - position.x;
    // Only the middle changes sign; the half extent is symmetric, so vMin stays the smaller bound.
    const double vMid = -(centre.z - position.z);
    const double vMin = vMid - half.z, vMax = vMid + half.z;
    double lowest = INFINITY, highest = -INFINITY;
    bool projected = false;
    // Called for the corners of the overlap between cell and polygon: the ends of clipped edges
    // and the cell corners inside. They bound its pixel span, and if there are none, nothing
    // overlaps.
    const auto project = [&](const double2& q) {
        const double y = pixelY(windowFromRelative, cy, q);
        if (std::isfinite(y)) {
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
            projected = true;
        }
    };
    const auto code = [&](const double2& q) {
        return (q.x < xMin ? 1 : 0) | (q.x > xMax ? 2 : 0) | (q.y < vMin ? 4 : 0) | (q.y > vMax ? 8 : 0);
    };
    // Cohen-Sutherland: the part of each polygon edge inside the cell.
    for (size_t k = 0; k + 1 < hull.size(); ++k) {
        double2 p = hull[k], q = hull[k + 1];
        int cp = code(p), cq = code(q);
        // The limit ends the loop even if rounding leaves a clipped point just outside.
        for (int guard = 0; guard < 8; ++guard) {
            if (cp & cq) {
                break;
            }
            if (!(cp | cq)) {
                project(p);
                project(q);
                break;
            }
            // Moves whichever end is outside onto one side of the cell. The divisor is not zero:
            // both ends beyond the same side were ruled out above. From (0, 0) to (10, 20) with
            // vMax = 10, the upper end moves to (5, 10).
            double2& out = cp ? p : q;
            int& c = cp ? cp : cq;
            const double2 d = q - p;
            if (c & 8) {
                out = double2(p.x + d.x * (vMax - p.y) / d.y, vMax);
            } else if (c & 4) {
                out = double2(p.x + d.x * (vMin - p.y) / d.y, vMin);
            } else if (c & 2) {
                out = double2(xMax, p.y + d.y * (xMax - p.x) / d.x);
            } else {
                out = double2(xMin, p.y + d.y * (xMin - p.x) / d.x);
            }
            c = code(out);
        }
    }
    // Needed when the polygon contains the whole cell, where no edge passes through it.
    const double2 corners[4] = {{xMin, vMin}, {xMax, vMin}, {xMin, vMax}, {xMax, vMax}};
    for (const double2& corner : corners) {
        const bool inside = std::all_of(lines.begin(), lines.end(),
                                        [&](const Line& l) { return l.a * corner.x + l.b * corner.y + l.c >= 0; });
        if (inside) {
            project(corner);
        }
    }
    if (!projected) {
        return false;
    }
    const double dx = centre.x - position.x, dz = centre.z - position.z;
    // Nearly above means that the cell's centre is horizontally closer than half the camera's
    // height: within 50 for a camera at 100.
    return dx * dx + dz * dz < cy * cy / 4 || highest - lowest > MinimumPixels;
}

} // namespace Tulm
