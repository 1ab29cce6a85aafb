#include "Tulm/Carto/detail/IconDistanceField.h"

#include "Tulm/Carto/detail/SvgOutline.h"
#include "Tulm/DistanceField/MtsdfGenerator.h"
#include "Tulm/DistanceField/Shape.h"

#include <algorithm>

namespace Tulm::Carto::detail {

IconDistanceField::IconDistanceField(int range) : range(std::max(1, range)) {}

bool IconDistanceField::render(const SvgOutline& svg, double scale, uint32_t width, uint32_t height,
                               std::vector<uint8_t>& rgba) {
    if (svg.contourEnds.empty() || width == 0 || height == 0) {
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
    return DistanceField::MtsdfGenerator::render(shape, width, height, range, rgba);
}

} // namespace Tulm::Carto::detail
