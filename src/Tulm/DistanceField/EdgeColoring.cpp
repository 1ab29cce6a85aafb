/*
 * Assigns colour channels to the edges of each contour so that the colour changes at corners. For
 * each contour the joints are first tested for corners, and their number then decides between all
 * white, a three-part colouring or one colour per run. The seed is used up choice by choice and
 * carries on from one contour to the next, so the order of the contours affects the result.
 */
#include "Tulm/DistanceField/EdgeColoring.h"

#include "Tulm/DistanceField/Shape.h"

#include <cmath>

namespace Tulm::DistanceField {

namespace {

Vec2 unit(Vec2 v) {
    const double l = std::sqrt(dot(v, v));
    return l > 0.0 ? (1.0 / l) * v : v;
}

// Both arguments must have unit length for the cross product to be the sine of the turn. The dot
// test catches sharp reversals: a turn of 170 degrees has a sine of only about 0.17.
bool isCorner(Vec2 a, Vec2 b, double crossThreshold) {
    return dot(a, b) <= 0.0 || std::fabs(cross(a, b)) > crossThreshold;
}

// The next colour of two channels after `color`, avoiding `banned` where that leaves a choice; from white or black
// one of the three two-channel colours.
EdgeColor switchColor(EdgeColor color, uint64_t& seed, EdgeColor banned = BLACK) {
    // Two different two-channel colours share one channel, and its complement differs from both:
    // CYAN (6) & YELLOW (3) = GREEN (2), which gives MAGENTA (5).
    const int common = color & banned;
    if (common == RED || common == GREEN || common == BLUE) {
        return EdgeColor(common ^ WHITE);
    }
    if (color == BLACK || color == WHITE) {
        static const EdgeColor start[3] = {CYAN, MAGENTA, YELLOW};
        const EdgeColor chosen = start[seed % 3];
        seed /= 3;
        return chosen;
    }
    // Rotates the three bits by one or two places: CYAN (6) becomes MAGENTA (5) for an even seed
    // and YELLOW (3) for an odd one.
    const int shifted = color << (1 + (seed & 1));
    seed >>= 1;
    return EdgeColor((shifted | shifted >> 3) & WHITE);
}

} // namespace

void edgeColoringSimple(Shape& shape, double angleThreshold, uint64_t seed) {
    const double crossThreshold = std::sin(angleThreshold);
    std::vector<size_t> corners;
    for (Contour& contour : shape.contours) {
        std::vector<Edge>& edges = contour.edges;
        corners.clear();
        if (!edges.empty()) {
            // Starting from the end of the last edge tests the closing joint like the others. An
            // index in `corners` names the edge that begins at that corner.
            Vec2 previous = unit(edges.back().direction(1.0));
            for (size_t i = 0; i < edges.size(); ++i) {
                const Vec2 next = unit(edges[i].direction(0.0));
                if (isCorner(previous, next, crossThreshold)) {
                    corners.push_back(i);
                }
                previous = unit(edges[i].direction(1.0));
            }
        }
        if (corners.empty()) {
            for (Edge& e : edges) {
                e.color = WHITE;
            }
        } else if (corners.size() == 1) {
            // A teardrop: the edges from the corner round to it again take colour, white, colour.
            EdgeColor colors[3];
            colors[0] = switchColor(WHITE, seed);
            colors[1] = WHITE;
            colors[2] = switchColor(colors[0], seed);
            const size_t corner = corners.front();
            if (edges.size() < 3) {
                // Two edges: each is split in three so that the three colours have edges to go on.
                std::vector<Edge> split;
                for (size_t i = 0; i < edges.size(); ++i) {
                    Edge parts[3];
                    // Starting at the corner puts it at index 0 of the new list, so the colouring
                    // below needs no offset.
                    edges[(corner + i) % edges.size()].splitInThirds(parts);
                    split.insert(split.end(), parts, parts + 3);
                }
                edges = std::move(split);
                for (size_t i = 0; i < edges.size(); ++i) {
                    edges[i].color = colors[i * 3 / edges.size()];
                }
            } else {
                const size_t m = edges.size();
                for (size_t i = 0; i < m; ++i) {
                    // With five edges, i * 3 / m gives 0, 0, 1, 1, 2, so each of the three colours
                    // gets at least one edge.
                    edges[(corner + i) % m].color = colors[i * 3 / m];
                }
            }
        } else {
            // Walks once round from the first corner, so the edges before it in the list join the
            // last run.
            const size_t m = edges.size();
            const size_t start = corners.front();
            size_t spline = 0;
            EdgeColor color = switchColor(WHITE, seed);
            const EdgeColor initial = color;
            for (size_t i = 0; i < m; ++i) {
                const size_t index = (start + i) % m;
                if (spline + 1 < corners.size() && corners[spline + 1] == index) {
                    ++spline;
                    // Only the last run also meets the first, so only there is the initial colour
                    // banned. With three corners and seed 0 the runs become CYAN, MAGENTA, YELLOW.
                    color = switchColor(color, seed, spline + 1 == corners.size() ? initial : BLACK);
                }
                edges[index].color = color;
            }
        }
    }
}

} // namespace Tulm::DistanceField
