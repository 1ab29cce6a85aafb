#pragma once

#include "Tulm/Shape/Feature.h"

#include <cstdint>
#include <vector>

namespace Tulm::Impl {

// How copies of a shape template fill a parallelogram, and what came of it. U runs from A to B, V from B to C; the
// template's x lies along U and its z along V. The system uses FeatureFillOptions<double>.
template <typename T> struct FeatureFillOptions {
    T scaling[2] = {1, 1}; // applied to the template's x (U) and z (V)
    T margin[2] = {0, 0};  // from A to the first copy; also taken off the usable edge length
    T gap[2] = {0, 0};     // between neighbouring copies
    int32_t reserved = 1;  // read by nothing
    int32_t minCountU = 1;
    int32_t maxCountU = 32;
    int32_t minCountV = 1;
    int32_t maxCountV = 32;

    // Results.
    int32_t countU = 0;
    int32_t countV = 0;
    filament::math::details::TVec3<T> axisU{0};
    filament::math::details::TVec3<T> axisV{0};
    uint8_t belowMinimum = 0;                             // a raw count was below its minimum
    uint8_t aboveMaximum = 0;                             // a raw count, raised to its minimum, was above its maximum
    std::vector<FeatureT<T, uint32_t>>* output = nullptr; // receives the copies, row by row along U; not owned
};

// Lays copies of `templ` out over the parallelogram A, B, C as `options` says and stores the counts, axes, flags
// and copies in it; with no options the defaults apply and nothing is stored. The template is placed with its
// smallest x and z at the first copy's corner (its y is dropped). An edge shorter than 1e-4 gives counts 0 and both
// flags; a template of zero extent along an axis with no gap there gives the maximum count and `aboveMaximum`.
// Main thread only: one working record is shared by all calls.
void computeFeatureFill(const Feature& templ, const Feature::Vertex& A, const Feature::Vertex& B,
                        const Feature::Vertex& C, FeatureFillOptions<double>* options);

} // namespace Tulm::Impl
