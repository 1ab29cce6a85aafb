/*
 * Renders an SVG outline into a distance field bitmap, provided the work stays within fixed cost
 * limits. The cost is checked twice: contours and edges are counted straight from the outline,
 * then the edge distances once the shape is built. The caller's Cost is filled before each check,
 * so after a refusal it can describe what was too much.
 */
#include "Tulm/Carto/detail/IconDistanceField.h"

#include "Tulm/Carto/detail/SvgOutline.h"
#include "Tulm/DistanceField/MtsdfGenerator.h"
#include "Tulm/DistanceField/Shape.h"

#include <fmt/format.h>

#include <algorithm>

namespace Tulm::Carto::detail {

namespace {

// The edges the outline's contours make: one per on-curve point, written or implied between two conic controls.
size_t edgeCount(const SvgOutline& svg) {
    // For a closed contour tagged ON, CONIC, CONIC the count is 2: one for the ON point and one
    // for the point implied between the two controls. The last control is followed by the ON point
    // and adds nothing, and cubic controls never add.
    size_t edges = 0;
    size_t first = 0;
    for (const uint32_t last : svg.contourEnds) {
        // Contour ends must rise and stay inside the tags. At the first that does not, counting
        // stops and the edges found so far are returned.
        if (last >= svg.tags.size() || last < first) {
            break;
        }
        for (size_t i = first; i <= last; ++i) {
            const uint8_t tag = svg.tags[i];
            const uint8_t next = svg.tags[i == last ? first : i + 1];
            edges += tag == SvgOutline::ON || (tag == SvgOutline::CONIC && next == SvgOutline::CONIC);
        }
        first = size_t(last) + 1;
    }
    return edges;
}

} // namespace

std::string IconDistanceField::Cost::describe() const {
    if (contours > MAX_CONTOURS || edges > MAX_EDGES) {
        return fmt::format("{} contours and {} edges, past the {} and {} an icon may have", contours, edges,
                           MAX_CONTOURS, MAX_EDGES);
    }
    return fmt::format("{} edge distances, past the {} an icon's field may take", distances, MAX_DISTANCES);
}

// A range of zero or less becomes 1.
IconDistanceField::IconDistanceField(int range) : range(std::max(1, range)) {}

bool IconDistanceField::render(const SvgOutline& svg, double scale, uint32_t width, uint32_t height,
                               std::vector<uint8_t>& rgba, Cost* cost) {
    Cost counted;
    counted.contours = svg.contourEnds.size();
    counted.edges = edgeCount(svg);
    if (cost) {
        *cost = counted;
    }
    // Distances are still uncounted here, so this refuses an outline with too many contours or
    // edges before memory is spent on its shape.
    if (svg.contourEnds.empty() || width == 0 || height == 0 || !counted.affordable()) {
        return false;
    }
    std::vector<double> xy;
    xy.reserve(svg.points.size() * 2);
    for (const SvgOutline::Point& p : svg.points) {
        xy.push_back(p.x);
        xy.push_back(p.y);
    }
    // SVG units are y down like the bitmap's rows, so the outline only scales.
    DistanceField::Shape shape;
    if (!shape.addOutline(xy.data(), svg.tags.data(), svg.points.size(), svg.contourEnds.data(),
                          svg.contourEnds.size(), scale, scale, 0.0, 0.0)) {
        return false;
    }
    // The distance count needs the built shape as well as the bitmap size and range, which is why
    // it forms a second check.
    counted.distances = DistanceField::MtsdfGenerator::distanceCount(shape, width, height, range);
    if (cost) {
        *cost = counted;
    }
    if (!counted.affordable()) {
        return false;
    }
    return DistanceField::MtsdfGenerator::render(shape, width, height, range, rgba);
}

} // namespace Tulm::Carto::detail
