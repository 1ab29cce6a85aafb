/*
 * Finds the part of a segment that lies inside a frustum from the signed distances of its ends to
 * the six planes. `segmentVisible` answers from one bit code per end where that is enough and
 * otherwise asks `clipSegment`, which collects the plane crossings, sorts them along the segment
 * and picks the visible range. A set bit means that this end is outside that plane.
 */
#include "Tulm/Plan/SegmentClip.h"

#include "Tulm/Draw/Frustum.h"

#include <algorithm>
#include <cmath>

namespace Tulm::Plan {

using filament::math::double3;

namespace {

struct PlaneCrossing {
    double t;
    int plane;
    bool entering;
};

} // namespace

bool segmentVisible(const Impl::Frustum& frustum, const double3& a, const double3& b) {
    unsigned codeA = 0, codeB = 0;
    for (int i = 0; i < 6; ++i) {
        codeA |= unsigned(frustum.distance(i, a) >= 0.0) << i;
        codeB |= unsigned(frustum.distance(i, b) >= 0.0) << i;
    }
    if (codeA & codeB) {
        return false;
    }
    if ((codeA | codeB) == 0) {
        return true;
    }
    return clipSegment(frustum, a, b).visible;
}

SegmentClip clipSegment(const Impl::Frustum& frustum, const double3& a, const double3& b, double3* clippedA,
                        double3* clippedB) {
    PlaneCrossing crossings[6];
    int n = 0;
    unsigned codeA = 0, codeB = 0;
    for (int i = 0; i < 6; ++i) {
        const double va = frustum.distance(i, a);
        const double vb = frustum.distance(i, b);
        // A segment nearly parallel to the plane gets no crossing, which avoids dividing by almost
        // zero.
        if (std::abs(va - vb) >= 1e-8) {
            // Distances of -1 and 3 give t = 0.25, and `entering` is false because the start is
            // inside.
            const double t = va / (va - vb);
            if (t > 0.0 && t < 1.0) {
                crossings[n++] = {t, i, va >= 0.0};
            }
        }
        codeA |= unsigned(va >= 0.0) << i;
        codeB |= unsigned(vb >= 0.0) << i;
    }
    SegmentClip clip;
    if (codeA & codeB) {
        clip.visible = false;
    } else if ((codeA | codeB) == 0) {
        clip = {0.0, 1.0, true};
    } else if (n > 0) {
        std::sort(crossings, crossings + n, [](const PlaneCrossing& x, const PlaneCrossing& y) { return x.t < y.t; });
        if (codeA == 0) {
            // Starting inside, the segment can only leave, so the earliest crossing ends the
            // visible part.
            clip = {0.0, crossings[0].t, true};
        } else if (codeB == 0) {
            // Ending inside, the visible part starts at the last plane it enters through.
            for (int k = n - 1; k >= 0; --k) {
                if (crossings[k].entering) {
                    clip = {crossings[k].t, 1.0, true};
                    break;
                }
            }
        } else {
            for (int k = 1; k < n; ++k) {
                if (!crossings[k].entering) {
                    clip = {crossings[k - 1].t, crossings[k].t, true};
                    break;
                }
            }
        }
    }
    if (clippedA) {
        *clippedA = a + (b - a) * clip.t0;
    }
    if (clippedB) {
        *clippedB = a + (b - a) * clip.t1;
    }
    return clip;
}

} // namespace Tulm::Plan
