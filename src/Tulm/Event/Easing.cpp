/*
 * Turns a progress value t into an eased value. One switch holds the formulas, a template makes a
 * separate function of each index, and a table of those functions lets a curve be called by its
 * number. Nothing clamps t: the formulas are meant for 0..1, and CIRC_IN, for one, takes the root
 * of a negative number above 1.
 */
#include "Tulm/Event/Easing.h"

#include <cmath>
#include <numbers>

namespace Tulm {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Four parabolas of the same steepness (7.5625 is 2.75 squared), each shifted to its own centre
// and lifted so that neighbours meet at 1. For t = 0.5 the second applies: (1.375 - 1.5) squared
// is 0.015625, plus 0.75 gives 0.765625.
float bounceOut(float t) {
    if (t < 1.0f / 2.75f) {
        return 7.5625f * t * t;
    }
    if (t < 2.0f / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

// A sine of period 0.3 that dies away around 1. The shift of 0.075 is a quarter period, so at t =
// 0 the sine is -1 and the curve starts at 0.
float elasticOut(float t) {
    return std::pow(2.0f, -10.0f * t) * std::sin((t - 0.075f) * 2.0f * kPi / 0.3f) + 1.0f;
}

float evaluateCurve(int index, float t) {
    switch (index) {
    case Easing::BOUNCE_OUT: return bounceOut(t);
    case Easing::BOUNCE_IN: return 1.0f - bounceOut(1.0f - t);
    case Easing::BOUNCE_IN_OUT:
        // The in curve at double speed and half height, then the out curve likewise: t = 0.25
        // gives (1 - 0.765625) * 0.5, about 0.117.
        return t < 0.5f ? (1.0f - bounceOut(1.0f - 2.0f * t)) * 0.5f : bounceOut(2.0f * t - 1.0f) * 0.5f + 0.5f;
    case Easing::QUAD_OUT: return -t * (t - 2.0f);
    case Easing::QUAD_IN: return t * t;
    case Easing::QUAD_IN_OUT: {
        float u = 2.0f * t;
        return u < 1.0f ? 0.5f * u * u : -0.5f * ((u - 1.0f) * (u - 3.0f) - 1.0f);
    }
    case Easing::CUBIC_OUT: {
        float u = t - 1.0f;
        return u * u * u + 1.0f;
    }
    case Easing::CUBIC_IN: return t * t * t;
    case Easing::CUBIC_IN_OUT: {
        float u = 2.0f * t;
        if (u < 1.0f) {
            return 0.5f * u * u * u;
        }
        // Moves the second half to -1..0, where it starts at 0.5 * (-1 + 2) = 0.5, the value the
        // first half ends on.
        u -= 2.0f;
        return 0.5f * (u * u * u + 2.0f);
    }
    case Easing::QUART_OUT: {
        float u = t - 1.0f;
        return 1.0f - u * u * u * u;
    }
    case Easing::QUART_IN: return t * t * t * t;
    case Easing::QUART_IN_OUT: {
        float u = 2.0f * t;
        if (u < 1.0f) {
            return 0.5f * u * u * u * u;
        }
        u -= 2.0f;
        return -0.5f * (u * u * u * u - 2.0f);
    }
    case Easing::ELASTIC_OUT: return elasticOut(t);
    case Easing::ELASTIC_IN: return 1.0f - elasticOut(1.0f - t);
    case Easing::ELASTIC_IN_OUT: {
        float u = 2.0f * t - 1.0f;
        // Here u is 0 at the midpoint and the shift is a quarter of the period 0.45, so the sine
        // is -1 there and both branches give 0.5.
        float s = std::sin((u - 0.1125f) * 2.0f * kPi / 0.45f);
        return 2.0f * t < 1.0f ? -0.5f * std::pow(2.0f, 10.0f * u) * s : 0.5f * std::pow(2.0f, -10.0f * u) * s + 1.0f;
    }
    case Easing::SINE_OUT: return std::sin(t * kPi / 2.0f);
    case Easing::SINE_IN: return 1.0f - std::cos(t * kPi / 2.0f);
    case Easing::SINE_IN_OUT: return -0.5f * (std::cos(kPi * t) - 1.0f);
    case Easing::BACK_OUT: {
        float u = t - 1.0f;
        // Rises above 1 from about t = 0.37 and comes back; BACK_IN mirrors this by dipping below
        // 0 first.
        return u * u * (2.70158f * u + 1.70158f) + 1.0f;
    }
    case Easing::BACK_IN: return t * t * (2.70158f * t - 1.70158f);
    case Easing::BACK_IN_OUT: {
        float u = 2.0f * t;
        if (u < 1.0f) {
            return 0.5f * u * u * (3.5949095f * u - 2.5949095f);
        }
        float v = u - 2.0f;
        return 0.5f * (v * v * (3.5949095f * v + 2.5949095f) + 2.0f);
    }
    case Easing::CIRC_OUT: {
        float u = t - 1.0f;
        return std::sqrt(1.0f - u * u);
    }
    case Easing::CIRC_IN: return -(std::sqrt(1.0f - t * t) - 1.0f);
    case Easing::CIRC_IN_OUT: {
        float u = 2.0f * t;
        if (u < 1.0f) {
            return -0.5f * (std::sqrt(1.0f - u * u) - 1.0f);
        }
        float v = u - 2.0f;
        return 0.5f * (std::sqrt(1.0f - v * v) + 1.0f);
    }
    // The power is still 2^-10 at t = 1, so the end is pinned to make it exactly 1; EXPO_IN pins
    // its start for the same reason.
    case Easing::EXPO_OUT: return t == 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
    case Easing::EXPO_IN: return t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f));
    case Easing::EXPO_IN_OUT:
        if (t == 0.0f) {
            return 0.0f;
        }
        if (t == 1.0f) {
            return 1.0f;
        }
        return 2.0f * t < 1.0f ? 0.5f * std::pow(2.0f, 10.0f * (2.0f * t - 1.0f))
                               : 0.5f * (2.0f - std::pow(2.0f, -10.0f * (2.0f * t - 1.0f)));
    default: return t;
    }
}

template <int N>
void curve(float* out, float t) {
    *out = evaluateCurve(N, t);
}

} // namespace

// Entry i has to be curve<i>, because the enum value is the index. A constant added before COUNT
// needs an entry here, or its slot is a null pointer, and a case in evaluateCurve, or it runs as
// linear.
const Easing::Function Easing::functions[Easing::COUNT] = {
    &curve<0>,  &curve<1>,  &curve<2>,  &curve<3>,  &curve<4>,  &curve<5>,  &curve<6>,
    &curve<7>,  &curve<8>,  &curve<9>,  &curve<10>, &curve<11>, &curve<12>, &curve<13>,
    &curve<14>, &curve<15>, &curve<16>, &curve<17>, &curve<18>, &curve<19>, &curve<20>,
    &curve<21>, &curve<22>, &curve<23>, &curve<24>, &curve<25>, &curve<26>, &curve<27>,
};

float Easing::evaluate(uint8_t easing, float t) {
    float out = 0.0f;
    functions[easing < COUNT ? easing : uint8_t(LINEAR)](&out, t);
    return out;
}

} // namespace Tulm
