#pragma once

#include <cstdint>
#include <vector>

namespace Tulm::DistanceField {

class Shape;

// Multi-channel true signed distance fields (MTSDF): three channels of signed pseudo-distances, one per colour of
// the shape's edges, whose median keeps the outline's corners sharp, and a fourth channel with the true signed
// distance. Values map the range of `range` pixels about the outline to 0..1 (0.5 on the outline, above inside).
//
// The shape must be normalised and its edges coloured. Every call works on its own data: threads may generate
// fields side by side.
class MtsdfGenerator {
public:
    struct Settings {
        double range = 8.0;
        // Contours that overlap (or lie inside one another) are weighed against one another rather than read as
        // one set of edges, so that an edge buried inside the fill does not cut into it.
        bool overlapSupport = true;
        // Texels whose channels would draw a wrong outline, by themselves or mixed with a neighbour's, are
        // collapsed to one distance; the outline is checked against the shape where channels cross between texels.
        bool errorCorrection = true;
    };

    // The field of `shape` into `field` (width x height texels of four floats, row r covering y in [r, r + 1]);
    // false, with a log line, when the shape holds a coordinate that is not a finite number or the size is empty.
    static bool generate(const Shape& shape, uint32_t width, uint32_t height, const Settings& settings,
                         std::vector<float>& field);
    // How many edge distances `generate` works out for the shape at this size: each texel reads every edge within
    // reach of its square of texels. What a field costs grows with it (0 for a shape `generate` refuses).
    static uint64_t distanceCount(const Shape& shape, uint32_t width, uint32_t height, double range);
    // Turns every texel whose median lies on the other side of the outline than the shape's non-zero fill says
    // (read along each row of texel centres) to its other side; the same for the true distance.
    static void correctSigns(const Shape& shape, uint32_t width, uint32_t height, std::vector<float>& field);
    // The whole run on an outline as read (in field texels): normalised, edges coloured simply (angle threshold
    // 3.0, seed 0), the field generated with overlap support and error correction, its signs corrected by the
    // non-zero rule, and converted to RGBA8 bytes. False, as generate, or when the outline holds no edge.
    static bool render(Shape& shape, uint32_t width, uint32_t height, double range, std::vector<uint8_t>& rgba);
    // clamp(trunc(256 v), 0, 255) for every value.
    static void toBytes(const std::vector<float>& field, std::vector<uint8_t>& bytes);
};

} // namespace Tulm::DistanceField
