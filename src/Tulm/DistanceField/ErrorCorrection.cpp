#include "Tulm/DistanceField/Shape.h"
#include "Tulm/DistanceField/detail/FieldTexels.h"

#include <cmath>

namespace Tulm::DistanceField::detail {

namespace {

enum TexelFlag : uint8_t { CLEAN = 0, MIXES_WRONG = 1, WRONG_SIDE = 2 };

// Where two texels' channels cross between them, the median of the mixed channels may read the outline on
// another side than a plain mix of the two medians would: that is the channels' sharp corner, or an artifact
// when the shape says otherwise at that point. Both texels are marked in the latter case.
void checkPair(const Shape& shape, const float* a, const float* b, Vec2 from, Vec2 step, uint8_t& flagA,
               uint8_t& flagB) {
    const float ma = median3(a[0], a[1], a[2]), mb = median3(b[0], b[1], b[2]);
    static const int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto& pair : pairs) {
        const float da = a[pair[0]] - a[pair[1]], db = b[pair[0]] - b[pair[1]];
        if ((da > 0.0f) == (db > 0.0f) || da == db) {
            continue;
        }
        const float t = da / (da - db);
        if (!(t > 0.0f && t < 1.0f)) {
            continue;
        }
        float mixed[3];
        for (int k = 0; k < 3; ++k) {
            mixed[k] = a[k] + t * (b[k] - a[k]);
        }
        const float m = median3(mixed[0], mixed[1], mixed[2]);
        const float plain = ma + t * (mb - ma);
        if ((m > 0.5f) == (plain > 0.5f)) {
            continue;
        }
        const bool in = shape.winding(from + double(t) * step) != 0;
        if ((m > 0.5f) != in) {
            flagA |= MIXES_WRONG;
            flagB |= MIXES_WRONG;
            return;
        }
    }
}

} // namespace

void correctErrors(const Shape& shape, uint32_t width, uint32_t height, double range,
                   const std::vector<uint8_t>& inside, std::vector<float>& field) {
    std::vector<uint8_t> flags(size_t(width) * height, CLEAN);
    // Half a texel's worth of distance: a texel centre that close to the outline (by its true distance) may read
    // either side of it.
    const float tolerance = float(0.5 / range);
    for (size_t texel = 0; texel < flags.size(); ++texel) {
        const float* v = field.data() + texel * 4;
        const float m = median3(v[0], v[1], v[2]);
        if ((m > 0.5f) != (inside[texel] != 0) && std::fabs(v[3] - 0.5f) > tolerance) {
            flags[texel] |= WRONG_SIDE;
        }
    }
    static const int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t c = 0; c < width; ++c) {
            const size_t a = size_t(r) * width + c;
            for (const auto& s : steps) {
                const int64_t nc = int64_t(c) + s[0], nr = int64_t(r) + s[1];
                if (nc < 0 || nc >= int64_t(width) || nr >= int64_t(height)) {
                    continue;
                }
                const size_t b = size_t(nr) * width + size_t(nc);
                checkPair(shape, field.data() + a * 4, field.data() + b * 4, {c + 0.5, r + 0.5},
                          {double(s[0]), double(s[1])}, flags[a], flags[b]);
            }
        }
    }
    for (size_t texel = 0; texel < flags.size(); ++texel) {
        if (flags[texel] == CLEAN) {
            continue;
        }
        float* v = field.data() + texel * 4;
        const float m = median3(v[0], v[1], v[2]);
        // A texel whose median is on the wrong side takes the true distance; one whose channels only mix wrongly
        // with a neighbour's keeps its median, which is right, in all three.
        const float value = (flags[texel] & WRONG_SIDE) ? v[3] : m;
        v[0] = v[1] = v[2] = value;
    }
}

} // namespace Tulm::DistanceField::detail
