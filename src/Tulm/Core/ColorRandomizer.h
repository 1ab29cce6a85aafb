#pragma once

namespace Tulm::Impl {

// Rules that jitter a colour in hue, saturation and value. Each channel x becomes
// offset + x * keep + mix * (low + r * (high - low)), with r drawn anew per channel from the process's rand().
template <typename T>
struct ColorRandomizer {
    struct Rule {
        T keep = 1;
        T mix = 0;
        T low = 0;
        T high = 0;
        T offset = 0;
    };
    Rule hue;
    Rule saturation;
    Rule value;
    int variant = 0;
};

} // namespace Tulm::Impl
