#pragma once

#include <cstdint>
#include <vector>

namespace Tulm::Carto::detail {

struct SvgOutline;

// Multi-channel true signed distance fields of icon outlines (TulmDistanceField): the outline normalised, its
// edges coloured simply (angle threshold 3.0, seed 0), the field made with overlap support and error correction,
// then its signs corrected against the path's fill. Three channels whose median is the signed pseudo-distance
// (the icon's corners stay sharp), the true distance in the fourth.
//
// Objects hold no state: threads may use their own side by side.
class IconDistanceField {
public:
    // `range` is the distance range in pixels: 0.5 lies on the outline, 0 and 1 half the range outside and inside.
    explicit IconDistanceField(int range);

    // The outline scaled by `scale` (SVG units to pixels) into a `width` x `height` RGBA8 bitmap, rows top first,
    // the SVG's top-left at the bitmap's; false when the outline holds no edge or a coordinate that is not a
    // finite number.
    bool render(const SvgOutline& outline, double scale, uint32_t width, uint32_t height, std::vector<uint8_t>& rgba);

private:
    double range;
};

} // namespace Tulm::Carto::detail
