/*
 * Produces colours by stepping through a palette, converting the entry to HSV, passing each
 * channel through its rule and converting back. The palette position is shared by all callers,
 * whichever randomizer they pass. Hue is a fraction of a full turn and may leave [0, 1) on the
 * way; the conversion back wraps it.
 */
#include "Tulm/Core/StageStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Tulm {

namespace {

using filament::math::float3;

float unitRandom() {
    return static_cast<float>(static_cast<double>(std::rand()) / 2147483648.0);
}

// A `keep` of 0 discards the input, so the result comes from the offset and the random draw alone.
float applyRule(const Impl::ColorRandomizer<float>::Rule& rule, float x) {
    return rule.offset + x * rule.keep + rule.mix * (rule.low + unitRandom() * (rule.high - rule.low));
}

const float3 kPalette[10] = {
    {1.0f, 0.5f, 0.25f}, {1.0f, 0.25f, 0.75f}, {0.75f, 0.5f, 1.0f}, {0.5f, 0.5f, 1.0f},  {0.25f, 0.75f, 1.0f},
    {0.0f, 1.0f, 0.5f},  {1.0f, 0.75f, 0.25f}, {0.75f, 1.0f, 0.25f}, {1.0f, 0.25f, 0.0f}, {0.75f, 1.0f, 1.0f},
};

int& paletteCounter() {
    static int counter = std::rand() % 10;
    return counter;
}

} // namespace

Impl::ColorRandomizer<float> StageStyle::MakeRandomizer() {
    Impl::ColorRandomizer<float> r;
    r.hue = {1.0f, 1.0f, -0.02f, 0.02f, unitRandom()};
    r.saturation = {0.0f, 1.0f, 0.65f, 0.8f, 0.0f};
    r.value = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    r.variant = std::rand() % 4;
    return r;
}

float3 StageStyle::NextColor(const Impl::ColorRandomizer<float>& randomizer) {
    int& counter = paletteCounter();
    // Steps before reading, so the first colour is the entry after the random start.
    counter = (counter + 1) % 10;
    float3 hsv = rgbToHsv(kPalette[counter]);
    hsv.x = applyRule(randomizer.hue, hsv.x);
    hsv.y = applyRule(randomizer.saturation, hsv.y);
    hsv.z = applyRule(randomizer.value, hsv.z);
    return hsvToRgb(hsv);
}

float3 StageStyle::rgbToHsv(float3 c) {
    constexpr float eps = 1e-8f;
    const float maxC = std::max({c.r, c.g, c.b});
    const float minC = std::min({c.r, c.g, c.b});
    const float delta = maxC - minC;
    float h = 0.0f;
    // Greys have no hue and keep 0.
    if (delta > 0.0f) {
        if (maxC == c.r) {
            h = (c.g - c.b) / (delta + eps);
            if (h < 0.0f) {
                h += 6.0f;
            }
        } else if (maxC == c.g) {
            h = 2.0f + (c.b - c.r) / (delta + eps);
        } else {
            h = 4.0f + (c.r - c.g) / (delta + eps);
        }
        h /= 6.0f;
    }
    // The epsilon avoids 0 / 0 for black. For (1, 0.5, 0.25), delta is 0.75, giving hue about
    // 0.056, saturation 0.75 and value 1.
    const float s = delta / (maxC + eps);
    // A tiny negative hue plus 6 can round to 6, hence 1 after the division; the floor brings it
    // back to 0.
    return {h - std::floor(h), s, maxC};
}

float3 StageStyle::hsvToRgb(float3 hsv) {
    float h = hsv.x - std::floor(hsv.x);
    const float s = hsv.y;
    const float v = hsv.z;
    if (s <= 0.0f) {
        return {v, v, v};
    }
    h *= 6.0f;
    // A tiny negative input wraps to exactly 1 and gives 6 here; sector 5 with f = 1 yields the
    // same red as sector 0 with f = 0.
    const int sector = std::min(5, static_cast<int>(h));
    const float f = h - static_cast<float>(sector);
    // Across a sector p stays the lowest channel, q falls from v to p and t rises from p to v.
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (sector) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

} // namespace Tulm
