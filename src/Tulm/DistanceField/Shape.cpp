/*
 * Builds contours of edges from tagged points, tidies them, and tells which points the outline
 * fills. addOutline() appends contours, and normalize() then makes them fit for colouring and
 * distance work. The fill is read by adding up the directions of the edges crossed on a row:
 * winding() does so for one point, rowCrossings() hands out the crossings of a whole row.
 * normalize() itself calls winding() to find each contour's filled side, so a contour's direction
 * depends on the others around it.
 */
#include "Tulm/DistanceField/Shape.h"

#include <algorithm>
#include <cmath>

namespace Tulm::DistanceField {

namespace {

Vec2 middle(Vec2 a, Vec2 b) { return 0.5 * (a + b); }

} // namespace

// Adds up cross products of successive points, which makes twice the signed area: the unit square
// run anticlockwise sums to 2 and returns 1. The contour must be closed, or the sum would depend
// on where the origin lies.
int Contour::winding() const {
    double area = 0.0;
    for (const Edge& e : edges) {
        // Four points per edge are enough for the sign of the enclosed area.
        Vec2 previous = e.start();
        for (int i = 1; i <= 4; ++i) {
            const Vec2 next = e.point(i / 4.0);
            area += cross(previous, next);
            previous = next;
        }
    }
    return area > 0.0 ? 1 : area < 0.0 ? -1 : 0;
}

void Contour::reverse() {
    std::reverse(edges.begin(), edges.end());
    // Turning the list round is not enough: each edge must swap its ends too, or neighbours would
    // no longer join.
    for (Edge& e : edges) {
        e.reverse();
    }
}

// Each contour is first laid out as a ring that begins and ends on the same on-curve point, then
// walked with one, two or three points used per edge. The new contours are kept apart until all
// have been read, so a failure halfway leaves the shape unchanged.
bool Shape::addOutline(const double* xy, const uint8_t* tags, size_t points, const uint32_t* contourEnds,
                       size_t contourCount, double scaleX, double scaleY, double dx, double dy) {
    std::vector<Contour> added;
    size_t first = 0;
    for (size_t c = 0; c < contourCount; ++c) {
        const size_t last = contourEnds[c];
        // The ends must rise strictly: ends 3, 3 put the second contour's first point at 4, beyond
        // its last, and are refused.
        if (last >= points || last < first) {
            return false;
        }
        struct Tagged {
            Vec2 p;
            uint8_t tag;
        };
        std::vector<Tagged> ring;
        const size_t n = last - first + 1;
        size_t start = n;
        for (size_t k = 0; k < n; ++k) {
            // Only the two low bits of a tag are read, so a tag of 5 counts as on-curve.
            if ((tags[first + k] & 3) == ON) {
                start = k;
                break;
            }
        }
        // Reads the contour's k-th point, wrapping past its end, already scaled and moved.
        const auto at = [&](size_t k) {
            const size_t i = first + k % n;
            return Tagged{{scaleX * xy[2 * i] + dx, scaleY * xy[2 * i + 1] + dy}, uint8_t(tags[i] & 3)};
        };
        if (start == n) {
            // Conic controls only: the contour starts between the last and the first.
            if ((tags[first] & 3) != CONIC) {
                return false;
            }
            // Controls (0,0), (2,0), (2,2), (0,2) start at (0,1), halfway between the last and the
            // first.
            ring.push_back({middle(at(n - 1).p, at(0).p), ON});
            start = 0;
            for (size_t k = 0; k < n; ++k) {
                ring.push_back(at(k));
            }
        } else {
            for (size_t k = 0; k < n; ++k) {
                ring.push_back(at(start + k));
            }
        }
        // The closing copy is on-curve, so the last line or curve has an end to run to.
        ring.push_back(ring.front());
        Contour contour;
        Vec2 current = ring[0].p;
        for (size_t i = 1; i < ring.size();) {
            const Tagged& t = ring[i];
            if (t.tag == ON) {
                contour.edges.push_back(Edge::line(current, t.p));
                current = t.p;
                ++i;
            } else if (t.tag == CONIC) {
                if (i + 1 >= ring.size()) {
                    return false;
                }
                const Tagged& next = ring[i + 1];
                const Vec2 to = next.tag == ON ? next.p : middle(t.p, next.p);
                if (next.tag == CUBIC) {
                    return false;
                }
                contour.edges.push_back(Edge::quadratic(current, t.p, to));
                current = to;
                // An implied end point lies between two controls, and the second has not been used
                // yet, so only one entry is passed; a real on-curve end is passed along with its
                // control.
                i += next.tag == ON ? 2 : 1;
            } else {
                // The length is tested first, which keeps the two reads ahead inside the ring.
                if (i + 2 >= ring.size() || ring[i + 1].tag != CUBIC || ring[i + 2].tag != ON) {
                    return false;
                }
                contour.edges.push_back(Edge::cubic(current, t.p, ring[i + 1].p, ring[i + 2].p));
                current = ring[i + 2].p;
                i += 3;
            }
        }
        added.push_back(std::move(contour));
        first = last + 1;
    }
    contours.insert(contours.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    return true;
}

bool Shape::finite() const {
    for (const Contour& c : contours) {
        for (const Edge& e : c.edges) {
            for (int i = 0; i <= e.degree; ++i) {
                if (!std::isfinite(e.p[size_t(i)].x) || !std::isfinite(e.p[size_t(i)].y)) {
                    return false;
                }
            }
        }
    }
    return true;
}

void Shape::normalize() {
    for (Contour& c : contours) {
        c.edges.erase(std::remove_if(c.edges.begin(), c.edges.end(), [](const Edge& e) { return e.degenerate(); }),
                      c.edges.end());
    }
    contours.erase(std::remove_if(contours.begin(), contours.end(), [](const Contour& c) { return c.edges.empty(); }),
                   contours.end());
    // Which way each contour runs is the outline's business (SVG paths promise nothing, TrueType and CFF fonts
    // run opposite ways): look at the two sides of the contour's longest edge and turn it when the filled side
    // is on its right. A contour with the fill on both sides or neither (one lying over another) stays.
    std::vector<bool> turn(contours.size(), false);
    for (size_t k = 0; k < contours.size(); ++k) {
        const Contour& c = contours[k];
        const Edge* longest = &c.edges.front();
        double length = -1.0;
        for (const Edge& e : c.edges) {
            // Squared distance to the midpoint plus squared distance between the ends: a line of
            // length 4 scores 4 + 16 = 20. The first term lets a closed edge, whose ends coincide,
            // still count as long.
            const Vec2 chord = e.point(0.5) - e.start();
            const double l = dot(chord, chord) + dot(e.end() - e.start(), e.end() - e.start());
            if (l > length) {
                length = l;
                longest = &e;
            }
        }
        const Vec2 m = longest->point(0.5);
        Vec2 d = longest->direction(0.5);
        const double dl = std::sqrt(dot(d, d));
        if (!(dl > 0.0)) {
            continue;
        }
        const double step = 1e-3;
        // The direction turned a quarter anticlockwise and cut to a thousandth of a pixel: (1, 0)
        // gives (0, 0.001), on the left in a y-up frame.
        const Vec2 normal{-d.y / dl * step, d.x / dl * step};
        const bool left = winding(m + normal) != 0, right = winding(m - normal) != 0;
        turn[k] = !left && right;
    }
    // Contours are turned only once all have been judged, because reversing one changes the
    // winding sums the others are judged by.
    for (size_t k = 0; k < contours.size(); ++k) {
        if (turn[k]) {
            contours[k].reverse();
        }
    }
    for (Contour& c : contours) {
        if (c.edges.size() == 1) {
            Edge parts[3];
            c.edges.front().splitInThirds(parts);
            c.edges.assign(parts, parts + 3);
        }
    }
}

int Shape::winding(Vec2 q) const {
    const double y = q.y;
    int sum = 0;
    double x[3];
    int dir[3];
    for (const Contour& c : contours) {
        for (const Edge& e : c.edges) {
            double l, b, r, t;
            e.bounds(l, b, r, t);
            if (y < b || y > t || l > q.x) {
                continue;
            }
            const int n = e.crossings(y, x, dir);
            for (int i = 0; i < n; ++i) {
                // Only crossings strictly left of the point count. Inside two nested contours that
                // run the same way the sum is 2 or -2, still filled; if they run opposite ways it
                // is 0, a hole.
                if (x[i] < q.x) {
                    sum += dir[i];
                }
            }
        }
    }
    return sum;
}

void Shape::rowCrossings(double y, std::vector<std::pair<double, int>>& out) const {
    out.clear();
    double x[3];
    int dir[3];
    for (const Contour& c : contours) {
        for (const Edge& e : c.edges) {
            double l, b, r, t;
            e.bounds(l, b, r, t);
            // No test on x here, unlike in winding(): the caller sweeps the whole row and needs
            // the crossings on both sides of any point.
            if (y < b || y > t) {
                continue;
            }
            const int n = e.crossings(y, x, dir);
            for (int i = 0; i < n; ++i) {
                out.emplace_back(x[i], dir[i]);
            }
        }
    }
    std::sort(out.begin(), out.end());
}

} // namespace Tulm::DistanceField
