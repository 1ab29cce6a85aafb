#pragma once

#include <cstdint>
#include <vector>

namespace Tulm::DistanceField {
class Shape;
}

namespace Tulm::DistanceField::detail {

inline float median3(float a, float b, float c) {
    return a < b ? (b < c ? b : (a < c ? c : a)) : (a < c ? a : (b < c ? c : b));
}

// Whether each texel centre lies inside the shape by the non-zero rule, read row by row, one byte per texel.
void insideTexels(const Shape& shape, uint32_t width, uint32_t height, std::vector<uint8_t>& inside);

// The error correction of a generated field (see MtsdfGenerator::Settings::errorCorrection).
void correctErrors(const Shape& shape, uint32_t width, uint32_t height, double range,
                   const std::vector<uint8_t>& inside, std::vector<float>& field);

} // namespace Tulm::DistanceField::detail
