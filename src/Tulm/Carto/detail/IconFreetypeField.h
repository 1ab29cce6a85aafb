#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tulm::Carto::detail {

struct SvgOutline;

// Single-channel signed distance fields of icon outlines through FreeType's SDF renderer, with its support for
// overlapping contours on: the floor the multi-channel fields (IconDistanceField) are measured against, in the
// benchmarks and the tests. The renderer takes each contour's orientation for its sign, which SVG paths do not
// promise, so every pixel's sign is then checked against a plain rasterization of the outline with the path's fill
// rule and flipped where the two disagree. The one distance fills all four channels.
//
// One thread uses an object at a time (it holds a FreeType library).
class IconFreetypeField {
public:
    // `range` is the distance range in pixels: 0.5 lies on the outline, 0 and 1 half the range outside and inside.
    explicit IconFreetypeField(int range);
    ~IconFreetypeField();
    IconFreetypeField(const IconFreetypeField&) = delete;
    IconFreetypeField& operator=(const IconFreetypeField&) = delete;

    // The outline scaled by `scale` (SVG units to pixels) into a `width` x `height` RGBA8 bitmap, rows top first,
    // the SVG's top-left at the bitmap's; false when FreeType cannot take or render the outline.
    bool render(const SvgOutline& outline, double scale, uint32_t width, uint32_t height, std::vector<uint8_t>& rgba);

private:
    struct Library;
    std::unique_ptr<Library> library;
};

} // namespace Tulm::Carto::detail
