#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tulm::Carto::detail {

struct SvgOutline;

// Signed distance fields of icon outlines through FreeType's SDF renderer, with its support for overlapping
// contours on. The renderer takes each contour's orientation for its sign, which SVG paths do not promise, so
// every pixel's sign is then checked against a plain rasterization of the outline with the path's fill rule and
// flipped where the two disagree. The one distance fills all four channels: the median of the colour channels and
// the alpha channel both read it, which is what the multi-channel distance-field material samples.
//
// One thread uses an object at a time (it holds a FreeType library).
class IconDistanceField {
public:
    // `range` is the distance range in pixels: 0.5 lies on the outline, 0 and 1 half the range outside and inside.
    explicit IconDistanceField(int range);
    ~IconDistanceField();
    IconDistanceField(const IconDistanceField&) = delete;
    IconDistanceField& operator=(const IconDistanceField&) = delete;

    // The outline scaled by `scale` (SVG units to pixels) into a `width` x `height` RGBA8 bitmap, rows top first,
    // the SVG's top-left at the bitmap's; false when FreeType cannot take or render the outline.
    bool render(const SvgOutline& outline, double scale, uint32_t width, uint32_t height, std::vector<uint8_t>& rgba);

private:
    struct Library;
    std::unique_ptr<Library> library;
};

} // namespace Tulm::Carto::detail
