#pragma once

#include <cstdint>

namespace Tulm {

// Robert Penner's easing curves (begin 0, change 1, duration 1), by table index. Each family is listed as its
// out, in and in-out variants.
struct Easing {
    enum : uint8_t {
        LINEAR = 0,
        BOUNCE_OUT, BOUNCE_IN, BOUNCE_IN_OUT,
        QUAD_OUT, QUAD_IN, QUAD_IN_OUT,
        CUBIC_OUT, CUBIC_IN, CUBIC_IN_OUT,
        QUART_OUT, QUART_IN, QUART_IN_OUT,
        ELASTIC_OUT, ELASTIC_IN, ELASTIC_IN_OUT,
        SINE_OUT, SINE_IN, SINE_IN_OUT,
        BACK_OUT, BACK_IN, BACK_IN_OUT,
        CIRC_OUT, CIRC_IN, CIRC_IN_OUT,
        EXPO_OUT, EXPO_IN, EXPO_IN_OUT,
        COUNT
    };

    using Function = void (*)(float* out, float t);
    static const Function functions[COUNT];

    // The curve `easing` at t; an index past the table is taken as LINEAR.
    static float evaluate(uint8_t easing, float t);
};

} // namespace Tulm
