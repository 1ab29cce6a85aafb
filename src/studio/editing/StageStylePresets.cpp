/*
 * Recolours a stage's layers from a table with one palette per layer type. The named entry points
 * choose a table, mostly the shared default one, and sometimes a randomizer, and pass them to one
 * loop that walks the layers and writes their colours. The randomizer form reaches that loop
 * through a colour rule that shifts each palette entry in HSV space. Random values come from the
 * process's rand(), so a result depends on how often it was called before.
 */
#include "studio/editing/StageStylePresets.h"

#include "studio/document/Layer.h"
#include "studio/document/Stage.h"

#include "Tulm/Core/StageStyle.h"

#include <cstdint>
#include <cstdlib>

namespace Tulm::Studio::IntegrationUI::StageStyle {

namespace {

using filament::math::float3;
using Randomizer = Impl::ColorRandomizer<float>;

// The factor is 2^-31, which fits a RAND_MAX of 2^31 - 1. The quotient stays below 1 as a double,
// but the narrowing to float can round the topmost values up to 1.0.
float unitRandom() {
    return float(double(std::rand()) * (1.0 / 2147483648.0));
}

// Adds a fixed offset, a share of the input and a weighted random value from low to high. With
// keep 0, mix 1, low 0.45, high 0.6 and offset 0, an input of 0.8 and a draw of 0.5 give 0.525. A
// draw is taken even when mix is 0, and the result is not clamped.
float applyRule(const Randomizer::Rule& rule, float x) {
    return rule.offset + x * rule.keep + rule.mix * (rule.low + unitRandom() * (rule.high - rule.low));
}

// Reads 0xRRGGBB, so 0xF5F5F9 becomes about (0.961, 0.961, 0.976).
float3 hex(uint32_t rgb) {
    return float3(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f);
}

struct NamedPreset {
    std::string_view label;
    std::array<uint32_t, 5> shapes;
};

constexpr NamedPreset kPresets[] = {
    {"LightGray", {0xFFFFFF, 0xF5F5F5, 0xF0EEED, 0xFCFCFC, 0xFAFAFA}},
    {"LightBlue", {0xFFFFFF, 0xF5F5F9, 0xE9F0F7, 0xF7F8FB, 0xF5F7FD}},
    {"LightPink", {0xFFFFFF, 0xFBF7F9, 0xFAEDF4, 0xFDF9FB, 0xFAF8F9}},
    {"LightBeige", {0xFFFFFF, 0xF7F6F2, 0xF7F3E9, 0xFCFAF7, 0xF8F7F5}},
    {"LightGreen", {0xFFFFFF, 0xF7F9F2, 0xF1F6EB, 0xFAFDF8, 0xF9FAF7}},
    {"DarkGray", {0x5A5A5A, 0x707070, 0x919191, 0xB3B3B3, 0xADADAD}},
    {"DarkBlue", {0x2C3546, 0x404C62, 0x485B7C, 0x7F89A0, 0x79849E}},
    {"Custom1", {0x8A879A, 0x9E9FB3, 0xB0E2F9, 0xF9AB95, 0xCCD0DF}},
    {"Custom2", {0x8788A0, 0xA1A9C5, 0xB8C5F2, 0xFEECA6, 0xD1CCDF}},
    {"Custom3", {0x517D9A, 0x70A2B8, 0x7BCBE3, 0xAEFFF1, 0xD4F1F4}},
};

// Pastel, Normal, Neon and Colorize differ in the hue's keep and the saturation range.
Randomizer randomizer(float hueKeep, float saturationLow, float saturationHigh) {
    Randomizer r;
    // The offset is drawn once here, so one call turns all hues by the same amount, while the
    // jitter of up to 0.02 either way is drawn again for each layer.
    r.hue = {hueKeep, 1.0f, -0.02f, 0.02f, unitRandom()};
    r.saturation = {0.0f, 1.0f, saturationLow, saturationHigh, 0.0f};
    // Keep 0 with low and high both 1 sets full brightness, whatever the palette entry's value
    // was.
    r.value = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    // Moves the starting entry by 0 to 3, so the fifth colour of a five-colour palette is never
    // the first one handed out.
    r.variant = std::rand() % 4;
    return r;
}

// Replaces hue and saturation by the arguments and lowers the value by 0.1. Mix is 0 throughout,
// so the random draws have no effect and repeated calls give the same colours.
Randomizer gray(float hue, float saturation) {
    Randomizer r;
    r.hue = {0.0f, 0.0f, 0.0f, 1.0f, hue};
    r.saturation = {0.0f, 0.0f, 0.0f, 1.0f, saturation};
    r.value = {1.0f, 0.0f, 0.0f, 1.0f, -0.1f};
    r.variant = 0;
    return r;
}

} // namespace

// The index is the layer type. The empty entry 0 makes apply skip layers of that type. The table
// is built once and shared, so a variation has to start from a copy.
const PaletteTable& defaultTable() {
    static const PaletteTable table = {
        Palette{},
        Palette{{1.0f, 0.5f, 0.25f}},
        Palette{{1.0f, 0.25f, 0.75f}},
        Palette{{0.75f, 0.5f, 1.0f}, {1.0f, 0.75f, 1.0f}, {0.5f, 0.5f, 1.0f}, {0.25f, 0.75f, 1.0f}, {0.0f, 1.0f, 0.5f}},
        Palette{{1.0f, 0.75f, 0.25f}},
        Palette{{0.75f, 1.0f, 0.25f}},
        Palette{{1.0f, 0.25f, 0.0f}},
        Palette{{0.75f, 1.0f, 1.0f}},
    };
    return table;
}

void apply(Stage* stage, const PaletteTable& table, const ColorRule& rule) {
    if (!stage) {
        return;
    }
    std::array<int, 8> counters{};
    for (Layer* layer : stage->layers) {
        const int32_t type = layer->layerType;
        // The range test must come before the lookup, and the test for an empty palette keeps the
        // modulo below from dividing by zero.
        if (type < 0 || type > 7 || table[type].empty()) {
            continue;
        }
        const Palette& palette = table[type];
        // Each type has its own counter, so the third layer of a type gets entry 2 however many
        // other layers lie between, and a sixth layer on five colours starts again at entry 0.
        int& k = counters[type];
        layer->color = rule ? rule(palette, k) : palette[size_t(k) % palette.size()];
        ++k;
    }
}

void apply(Stage* stage, const PaletteTable& table, const Randomizer& randomizer) {
    // Capturing by reference is enough, because the rule is used up before this call returns.
    StageStyle::apply(stage, table, [&randomizer](const Palette& palette, int k) {
        const size_t index = size_t(k + randomizer.variant) % palette.size();
        // The full qualification is needed: a bare StageStyle here names the enclosing namespace,
        // not the core one.
        float3 hsv = ::Tulm::StageStyle::rgbToHsv(palette[index]);
        hsv.x = applyRule(randomizer.hue, hsv.x);
        hsv.y = applyRule(randomizer.saturation, hsv.y);
        hsv.z = applyRule(randomizer.value, hsv.z);
        return ::Tulm::StageStyle::hsvToRgb(hsv);
    });
}

void applyDefault(Stage* stage) {
    StageStyle::apply(stage, defaultTable());
}

void applyWarmGray(Stage* stage) {
    StageStyle::apply(stage, defaultTable(), gray(0.0f, 0.05f));
}

void applyCoolGray(Stage* stage) {
    StageStyle::apply(stage, defaultTable(), gray(0.7f, 0.1f));
}

void applyPreset(Stage* stage, const std::array<float3, 5>& shapeColors) {
    PaletteTable table = defaultTable();
    // Only entry 3 of the copy changes, so layers of other types get their default colours.
    table[3].assign(shapeColors.begin(), shapeColors.end());
    StageStyle::apply(stage, table);
}

// The label must match exactly, including case. An unknown label leaves the stage untouched, while
// a known one returns true even for a null stage.
bool applyPreset(Stage* stage, std::string_view label) {
    for (const NamedPreset& preset : kPresets) {
        if (preset.label == label) {
            std::array<float3, 5> colors;
            for (size_t i = 0; i < colors.size(); ++i) {
                colors[i] = hex(preset.shapes[i]);
            }
            StageStyle::applyPreset(stage, colors);
            return true;
        }
    }
    return false;
}

void randomizePastel(Stage* stage) {
    StageStyle::apply(stage, defaultTable(), randomizer(1.0f, 0.45f, 0.6f));
}

void randomizeNormal(Stage* stage) {
    StageStyle::apply(stage, defaultTable(), ::Tulm::StageStyle::MakeRandomizer());
}

void randomizeNeon(Stage* stage) {
    StageStyle::apply(stage, defaultTable(), randomizer(1.0f, 0.85f, 1.0f));
}

// A hue keep of 0.1 draws the palette's hues together: 0.2 and 0.8 end up 0.06 apart before the
// jitter, so the stage takes on nearly one tint.
void randomizeColorize(Stage* stage) {
    StageStyle::apply(stage, defaultTable(), randomizer(0.1f, 0.2f, 0.4f));
}

} // namespace Tulm::Studio::IntegrationUI::StageStyle
