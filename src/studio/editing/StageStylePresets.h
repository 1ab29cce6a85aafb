#pragma once

#include "Tulm/Core/ColorRandomizer.h"

#include <math/vec3.h>

#include <array>
#include <functional>
#include <string_view>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Stage;

// The stage context menu's "Style" entries: recolour every layer of a stage from a palette per layer type, handed
// out in turn, optionally varied in HSV space. Layer colours are written directly, with no undo command. Main
// thread only (the randomizers share the process's rand()).
namespace StageStyle {
using Palette = std::vector<filament::math::float3>;
// Palettes of layer types 0 to 7.
using PaletteTable = std::array<Palette, 8>;
// A layer type's palette and its counter give the layer's colour.
using ColorRule = std::function<filament::math::float3(const Palette& palette, int counter)>;

const PaletteTable& defaultTable();
// Layers of types above 7 or with an empty palette (General) keep their colour.
void apply(Stage* stage, const PaletteTable& table, const ColorRule& rule = nullptr);
void apply(Stage* stage, const PaletteTable& table, const Impl::ColorRandomizer<float>& randomizer);

void applyDefault(Stage* stage);
void applyWarmGray(Stage* stage);
void applyCoolGray(Stage* stage);
// The default table with these five Shape colours.
void applyPreset(Stage* stage, const std::array<filament::math::float3, 5>& shapeColors);
// A fixed preset by its menu label ("LightGray" to "Custom3"); false for another label.
bool applyPreset(Stage* stage, std::string_view label);
void randomizePastel(Stage* stage);
void randomizeNormal(Stage* stage);
void randomizeNeon(Stage* stage);
void randomizeColorize(Stage* stage);
} // namespace StageStyle

} // namespace Tulm::Studio::IntegrationUI
