/*
 * Turns a coloured outline into a field of four floats per texel, and that field into bytes. The
 * fill is read first at the texel centres, then the edges are listed per square of texels, so that
 * a texel measures only the edges that can matter to it. Nearest gathers those distances,
 * combineOverlapping settles which contour counts, and toUnit maps the outcome to 0..1. Error
 * correction needs the finished field and the same fill flags. render() runs the whole chain, and
 * its steps depend on their order: normalise, colour, generate, correct signs, convert.
 */
#include "Tulm/DistanceField/MtsdfGenerator.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/DistanceField/EdgeColoring.h"
#include "Tulm/DistanceField/Shape.h"
#include "Tulm/DistanceField/detail/FieldTexels.h"

#include <algorithm>
#include <cmath>

namespace Tulm::DistanceField {

namespace {

// Far beyond any field's range: what a channel holds before an edge of its colour is found.
constexpr double FAR = 1e200;
// Edges are listed per square of texels; a texel reads only the edges of its square.
constexpr uint32_t CELL = 4;

// Distances in field pixels, positive inside; untouched values read as far outside. The median of
// (2, -1, 5) comes out as max(-1, min(2, 5)) = 2.
struct Distances {
    double c[3] = {-FAR, -FAR, -FAR};
    double a = -FAR;
    double median() const { return std::max(std::min(c[0], c[1]), std::min(std::max(c[0], c[1]), c[2])); }
};

// The nearest edges of one contour, or of the whole shape, to one point: per channel and overall.
struct Nearest {
    SignedDistance channel[3];
    const Edge* edge[3] = {nullptr, nullptr, nullptr};
    double param[3] = {0.0, 0.0, 0.0};
    SignedDistance overall;

    // Every edge competes for the overall distance, but for a channel only when its colour has
    // that bit: colour 3 competes in channels 0 and 1, not in 2. The winner's address is kept, so
    // the shape's edges must stay where they are until distances() has run.
    void add(const Edge& e, const SignedDistance& d, double t) {
        if (d.nearerThan(overall)) {
            overall = d;
        }
        for (int c = 0; c < 3; ++c) {
            if ((e.color & (1 << c)) && d.nearerThan(channel[c])) {
                channel[c] = d;
                edge[c] = &e;
                param[c] = t;
            }
        }
    }

    // A channel without an edge of its colour takes the far distance on the side the fill says.
    Distances distances(Vec2 q, bool inside) const {
        Distances out;
        for (int c = 0; c < 3; ++c) {
            out.c[c] = edge[c] ? edge[c]->pseudoDistance(channel[c], q, param[c]) : (inside ? FAR : -FAR);
        }
        // The overall distance has no fallback like the channels' one, so at least one edge must
        // have been added before; generate() only asks for groups that hold one.
        out.a = overall.distance;
        return out;
    }
};

// One contour's distances at a point with the sign of its area. A winding of 0 can be neither
// inner nor outer below, yet may still take over in the last loop.
struct ContourDistances {
    Distances d;
    int winding = 0;
};

// Weighs the contours near a point against one another: the nearest contour that holds the point on its inside
// (or outside, for a hole) wins over contours that lie within the fill, unless one of the other winding is nearer
// on the same side; when neither applies the shape's own nearest edges are taken.
Distances combineOverlapping(const std::vector<ContourDistances>& contours, const Distances& shape) {
    const Distances* inner = nullptr;
    const Distances* outer = nullptr;
    for (const ContourDistances& c : contours) {
        const double m = c.d.median();
        // The largest median wins, so an edge buried inside another contour's fill is passed over:
        // of medians 0.5 and 3, the 3 is kept.
        if (c.winding > 0 && m >= 0.0 && (!inner || m > inner->median())) {
            inner = &c.d;
        }
        // For holes the median closest to zero wins: of -3 and -0.5, the -0.5 is kept.
        if (c.winding < 0 && m <= 0.0 && (!outer || m > outer->median())) {
            outer = &c.d;
        }
    }
    // A side without a candidate stands in with the far distance, so it loses to any median of
    // ordinary size.
    const double innerMedian = inner ? inner->median() : -FAR;
    const double outerMedian = outer ? outer->median() : FAR;
    Distances chosen;
    int winding = 0;
    if (inner && std::fabs(innerMedian) <= std::fabs(outerMedian)) {
        chosen = *inner;
        winding = 1;
    } else if (outer && std::fabs(outerMedian) < std::fabs(innerMedian)) {
        chosen = *outer;
        winding = -1;
    } else {
        return shape;
    }
    for (const ContourDistances& c : contours) {
        if (c.winding == winding) {
            continue;
        }
        const double m = c.d.median(), best = chosen.median();
        // A contour of another winding takes over when it lies on the same side and nearer: with 3
        // chosen, a hole at 1 gives 1. Two far distances multiply to infinity, which still
        // compares correctly with zero.
        if (m * best >= 0.0 && std::fabs(m) < std::fabs(best)) {
            chosen = c.d;
        }
    }
    if (chosen.median() == shape.median()) {
        return shape;
    }
    return chosen;
}

// The squares (columns c0..c1, rows r0..r1) whose texels read an edge: those within half the range of its box.
// False when none lies in the field.
bool cellSpan(const Edge& e, double reach, uint32_t columns, uint32_t rows, uint32_t& c0, uint32_t& c1, uint32_t& r0,
              uint32_t& r1) {
    double l, b, r, t;
    e.bounds(l, b, r, t);
    const double x0 = std::floor((l - reach) / CELL), x1 = std::floor((r + reach) / CELL);
    const double y0 = std::floor((b - reach) / CELL), y1 = std::floor((t + reach) / CELL);
    // Tested while the values are still doubles: a negative or oversized one must not reach the
    // casts to uint32_t, where the conversion would be undefined. Whatever passes overlaps the
    // field and only needs clamping.
    if (x1 < 0.0 || y1 < 0.0 || x0 >= columns || y0 >= rows) {
        return false;
    }
    c0 = uint32_t(std::max(0.0, x0));
    c1 = uint32_t(std::min(double(columns - 1), x1));
    r0 = uint32_t(std::max(0.0, y0));
    r1 = uint32_t(std::min(double(rows - 1), y1));
    return true;
}

// Half the range is where toUnit saturates; one pixel is added to that, so a range of 8 gives 5.
// generate() and distanceCount() must share this value, or the count would no longer match the
// work.
double reachOf(double range) {
    return 0.5 * range + 1.0;
}

// With a range of 8, 2 pixels inside give 0.75 and 4 pixels outside give 0. The clamp comes before
// the narrowing because the far distance does not fit in a float.
float toUnit(double distance, double range) {
    return float(std::clamp(distance / range + 0.5, 0.0, 1.0));
}

} // namespace

namespace detail {

void insideTexels(const Shape& shape, uint32_t width, uint32_t height, std::vector<uint8_t>& inside) {
    inside.assign(size_t(width) * height, 0);
    std::vector<std::pair<double, int>> crossings;
    for (uint32_t r = 0; r < height; ++r) {
        shape.rowCrossings(r + 0.5, crossings);
        size_t next = 0;
        int winding = 0;
        for (uint32_t c = 0; c < width; ++c) {
            const double x = c + 0.5;
            // The crossings are sorted, so one index moves forward through the whole row.
            // Crossings at 2.0 (+1) and 5.0 (-1) fill texels 2 to 4, whose centres are 2.5 to 4.5.
            // The strict comparison matches Shape::winding().
            while (next < crossings.size() && crossings[next].first < x) {
                winding += crossings[next++].second;
            }
            inside[size_t(r) * width + c] = winding != 0;
        }
    }
}

} // namespace detail

bool MtsdfGenerator::generate(const Shape& shape, uint32_t width, uint32_t height, const Settings& settings,
                              std::vector<float>& field) {
    if (!shape.finite()) {
        Logger::warn("MtsdfGenerator::generate() -> the shape holds a coordinate that is not a finite number : {}",
                     "refused");
        return false;
    }
    // Written as a negation so that a range that is not a number is refused too. Both refusals
    // leave the field as it was.
    if (width == 0 || height == 0 || !(settings.range > 0.0)) {
        Logger::warn("MtsdfGenerator::generate() -> no field of this size or range : {} x {}, {}", width, height,
                     settings.range);
        return false;
    }
    const double range = settings.range;
    std::vector<uint8_t> inside;
    detail::insideTexels(shape, width, height, inside);

    // Which edges can reach each square within half the range: the others leave every channel clamped.
    const uint32_t columns = (width + CELL - 1) / CELL, rows = (height + CELL - 1) / CELL;
    // The counts are rounded up: a width of 10 makes 3 columns, the last one covering only 2
    // texels.
    std::vector<std::vector<std::pair<uint32_t, const Edge*>>> cells(size_t(columns) * rows);
    const double reach = reachOf(range);
    std::vector<int> windings;
    // Contours are taken in order, so the edges of one contour stand together in each square's
    // list; the grouping further down relies on that.
    for (size_t k = 0; k < shape.contours.size(); ++k) {
        windings.push_back(shape.contours[k].winding());
        for (const Edge& e : shape.contours[k].edges) {
            uint32_t c0, c1, r0, r1;
            if (!cellSpan(e, reach, columns, rows, c0, c1, r0, r1)) {
                continue;
            }
            for (uint32_t y = r0; y <= r1; ++y) {
                for (uint32_t x = c0; x <= c1; ++x) {
                    cells[size_t(y) * columns + x].emplace_back(uint32_t(k), &e);
                }
            }
        }
    }

    field.assign(size_t(width) * height * 4, 0.0f);
    std::vector<ContourDistances> perContour;
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t c = 0; c < width; ++c) {
            const size_t texel = size_t(r) * width + c;
            const bool in = inside[texel] != 0;
            const Vec2 q{c + 0.5, r + 0.5};
            const auto& list = cells[size_t(r / CELL) * columns + c / CELL];
            Distances result;
            if (list.empty()) {
                result.c[0] = result.c[1] = result.c[2] = result.a = in ? FAR : -FAR;
            } else {
                Nearest whole;
                Nearest contour;
                perContour.clear();
                uint32_t current = list.front().first;
                // Runs one step past the end so that the last contour is closed by the same code
                // as the others. For a list with contours 0, 0, 2, step 2 stores contour 0 and
                // starts afresh, and step 3 stores contour 2 and leaves before reading the list.
                for (size_t i = 0; i <= list.size(); ++i) {
                    if (i == list.size() || list[i].first != current) {
                        if (settings.overlapSupport) {
                            perContour.push_back({contour.distances(q, in), windings[current]});
                        }
                        if (i == list.size()) {
                            break;
                        }
                        contour = Nearest();
                        current = list[i].first;
                    }
                    double t = 0.0;
                    const SignedDistance d = list[i].second->signedDistance(q, t);
                    whole.add(*list[i].second, d, t);
                    if (settings.overlapSupport) {
                        contour.add(*list[i].second, d, t);
                    }
                }
                const Distances shapeDistances = whole.distances(q, in);
                // With a single contour in reach its distances are the whole shape's already, so
                // there is nothing to weigh.
                result = settings.overlapSupport && perContour.size() > 1
                             ? combineOverlapping(perContour, shapeDistances)
                             : shapeDistances;
            }
            // The true distance's sign is the fill's: an edge inside the fill is nearest from both sides.
            result.a = in ? std::fabs(result.a) : -std::fabs(result.a);
            float* out = field.data() + texel * 4;
            for (int k = 0; k < 3; ++k) {
                out[k] = toUnit(result.c[k], range);
            }
            out[3] = toUnit(result.a, range);
        }
    }
    if (settings.errorCorrection) {
        detail::correctErrors(shape, width, height, range, inside, field);
    }
    return true;
}

uint64_t MtsdfGenerator::distanceCount(const Shape& shape, uint32_t width, uint32_t height, double range) {
    if (width == 0 || height == 0 || !(range > 0.0) || !shape.finite()) {
        return 0;
    }
    const uint32_t columns = (width + CELL - 1) / CELL, rows = (height + CELL - 1) / CELL;
    const double reach = reachOf(range);
    uint64_t count = 0;
    for (const Contour& contour : shape.contours) {
        for (const Edge& e : contour.edges) {
            uint32_t c0, c1, r0, r1;
            if (cellSpan(e, reach, columns, rows, c0, c1, r0, r1)) {
                // The texels of those squares; the last column and row of squares may stand out of the field.
                const uint64_t across = std::min(width, (c1 + 1) * CELL) - c0 * CELL;
                // Squares 1 to 4 in a height of 18 give min(18, 20) - 4 = 14 rows of texels.
                const uint64_t down = std::min(height, (r1 + 1) * CELL) - r0 * CELL;
                count += across * down;
            }
        }
    }
    return count;
}

void MtsdfGenerator::correctSigns(const Shape& shape, uint32_t width, uint32_t height, std::vector<float>& field) {
    // The loop indexes four floats per texel, so a field of another size is left untouched.
    if (field.size() != size_t(width) * height * 4) {
        return;
    }
    std::vector<uint8_t> inside;
    detail::insideTexels(shape, width, height, inside);
    for (size_t texel = 0; texel < inside.size(); ++texel) {
        float* v = field.data() + texel * 4;
        const bool in = inside[texel] != 0;
        const float m = detail::median3(v[0], v[1], v[2]);
        // Mirroring all three channels about 0.5 mirrors their median as well: (0.2, 0.4, 0.9)
        // with median 0.4 becomes (0.8, 0.6, 0.1) with median 0.6. A median of exactly 0.5 is on
        // the outline and has no other side.
        if (m != 0.5f && (m > 0.5f) != in) {
            for (int k = 0; k < 3; ++k) {
                v[k] = 1.0f - v[k];
            }
        }
        if (v[3] != 0.5f && (v[3] > 0.5f) != in) {
            v[3] = 1.0f - v[3];
        }
    }
}

bool MtsdfGenerator::render(Shape& shape, uint32_t width, uint32_t height, double range, std::vector<uint8_t>& rgba) {
    shape.normalize();
    if (shape.contours.empty()) {
        return false;
    }
    // Colours are given only after normalize(), which drops, reverses and splits edges of the
    // caller's shape in place.
    edgeColoringSimple(shape, 3.0, 0);
    Settings settings;
    settings.range = range;
    std::vector<float> field;
    if (!generate(shape, width, height, settings, field)) {
        return false;
    }
    correctSigns(shape, width, height, field);
    toBytes(field, rgba);
    return true;
}

void MtsdfGenerator::toBytes(const std::vector<float>& field, std::vector<uint8_t>& bytes) {
    bytes.resize(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // 0.5 becomes 128, while 1.0 becomes 256 and is held at 255. The limits apply before the
        // cast, which would be undefined for values outside a byte, and a value that is not a
        // number fails both comparisons and gives 0.
        const float v = std::trunc(256.0f * field[i]);
        bytes[i] = uint8_t(v >= 255.0f ? 255.0f : v > 0.0f ? v : 0.0f);
    }
}

} // namespace Tulm::DistanceField
