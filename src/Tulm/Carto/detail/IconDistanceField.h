#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Carto::detail {

struct SvgOutline;

// Multi-channel true signed distance fields of icon outlines (TulmDistanceField): the outline normalised, its
// edges coloured simply (angle threshold 3.0, seed 0), the field made with overlap support and error correction,
// then its signs corrected against the path's fill. Three channels whose median is the signed pseudo-distance
// (the icon's corners stay sharp), the true distance in the fourth.
//
// A field's cost has no bound of its own: every texel reads the edges within reach of it, and normalising weighs
// each contour against all edges, so an outline of thousands of contours takes seconds to minutes. Outlines past
// the bounds below are refused. Adwaita's 647 symbolic icons (the built-in atlas's 140 among them) have at most 14
// contours and 191 edges and take at most 275,000 edge distances at 128 pixels (the other SVGs of a Debian system
// at most 30, 307 and 246,000); the costliest outline within the bounds (a few hundred cubic edges across the
// whole icon) takes about half a second.
//
// Objects hold no state: threads may use their own side by side.
class IconDistanceField {
public:
    static constexpr size_t MAX_CONTOURS = 256;
    static constexpr size_t MAX_EDGES = 2048;
    static constexpr uint64_t MAX_DISTANCES = 1'000'000;

    // What an outline's field would take. Edge distances are only counted for an outline within the first two
    // bounds (0 otherwise).
    struct Cost {
        size_t contours = 0;
        size_t edges = 0;
        uint64_t distances = 0;

        bool affordable() const { return contours <= MAX_CONTOURS && edges <= MAX_EDGES && distances <= MAX_DISTANCES; }
        // Which bound it passes, for a message ("8000 contours and 32000 edges, past the 256 and 2048 ...").
        std::string describe() const;
    };

    // `range` is the distance range in pixels: 0.5 lies on the outline, 0 and 1 half the range outside and inside.
    explicit IconDistanceField(int range);

    // The outline scaled by `scale` (SVG units to pixels) into a `width` x `height` RGBA8 bitmap, rows top first,
    // the SVG's top-left at the bitmap's; false when the outline holds no edge or a coordinate that is not a
    // finite number, or costs more than the bounds (`cost`, when given, says what it would take).
    bool render(const SvgOutline& outline, double scale, uint32_t width, uint32_t height, std::vector<uint8_t>& rgba,
                Cost* cost = nullptr);

private:
    double range;
};

} // namespace Tulm::Carto::detail
