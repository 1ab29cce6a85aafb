#pragma once

#include "Tulm/DistanceField/Edge.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tulm::DistanceField {

// A closed run of edges, each starting where the one before it ends.
struct Contour {
    std::vector<Edge> edges;

    // +1 when the contour runs anticlockwise in a y-up frame (its inside on its left), -1 clockwise, 0 flat.
    int winding() const;
    void reverse();
};

// A vector outline as the distance fields read it: contours of line, quadratic and cubic edges, filled by the
// non-zero rule. Coordinates are the field's pixels (texel (c, r) has its centre at (c + 0.5, r + 0.5)).
class Shape {
public:
    enum Tag : uint8_t { CONIC = 0, ON = 1, CUBIC = 2 };

    std::vector<Contour> contours;

    // An outline laid out as FreeType lays out its own: points tagged on-curve, conic (quadratic) or cubic
    // control, two conic controls in a row implying the on-curve point between them, and the index of each
    // contour's last point; every contour closes back to its first point. Point i is (xy[2i], xy[2i+1]), taken to
    // (scaleX * x + dx, scaleY * y + dy). False, with nothing added, when a contour's tags do not make edges.
    bool addOutline(const double* xy, const uint8_t* tags, size_t points, const uint32_t* contourEnds,
                    size_t contourCount, double scaleX, double scaleY, double dx, double dy);

    // Whether every control point is a finite number.
    bool finite() const;
    // Drops edges of no length and contours without edges, turns each contour so that the filled side lies on its
    // left (the side the distances count positive), and splits a contour of a single edge into three so that its
    // edges can take three colours.
    void normalize();

    // The sum of the crossing directions of the edges left of `q` on its row: not 0 inside by the non-zero rule.
    int winding(Vec2 q) const;
    // Every crossing of the row at `y`, as (x, direction), sorted by x.
    void rowCrossings(double y, std::vector<std::pair<double, int>>& out) const;
};

} // namespace Tulm::DistanceField
