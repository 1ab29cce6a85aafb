// The stage style presets and randomizers on a stage's layers.
#include "studio/editing/StageStylePresets.h"

#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace DocumentTree;
namespace StageStyle = Tulm::Studio::IntegrationUI::StageStyle;
using filament::math::float3;

namespace {

// Each test fills one stage with layers of chosen types, applies presets to the whole stage and
// reads the layer colours back. Presets overwrite the colours in place, so the order of the calls
// within a test matters.
class StageStylePresets : public TreeFixture {
protected:
    StageStylePresets() : stage(addStage(nullptr, "stage")) {}

    // Compares channel by channel, so that a failure names the layer and the channel.
    void expectColor(const Layer* layer, float3 expected, float tolerance = 1e-6f) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(layer->color[c], expected[c], tolerance) << layer->name << " channel " << c;
        }
    }

    Stage* stage;
};

TEST_F(StageStylePresets, DefaultHandsOutEachTypesPaletteInTurn) {
    std::vector<Layer*> shapes;
    for (int i = 0; i < 6; ++i) {
        shapes.push_back(addLayer(stage, LayerType::Shape, "shape" + std::to_string(i)));
    }
    Layer* object = addLayer(stage, LayerType::Object, "object");
    Layer* general = addLayer(stage, LayerType::General, "general");
    Layer* expansion = addLayer(stage, 100, "expansion");
    // A colour of their own for the two layer types the presets must leave alone. It is checked
    // once at the end and so covers all the presets applied in between.
    general->color = expansion->color = float3(0.1f, 0.2f, 0.3f);

    StageStyle::applyDefault(stage);
    expectColor(shapes[0], {0.75f, 0.5f, 1.0f});
    expectColor(shapes[1], {1.0f, 0.75f, 1.0f});
    expectColor(shapes[2], {0.5f, 0.5f, 1.0f});
    // The sixth shape layer is back at the first colour, so the palette starts over after five.
    expectColor(shapes[5], {0.75f, 0.5f, 1.0f});
    expectColor(object, {1.0f, 0.5f, 0.25f});

    // Two other styles go first to show that DarkBlue sets fixed colours and does not build on the
    // ones it finds.
    StageStyle::applyWarmGray(stage);
    StageStyle::randomizeNeon(stage);
    ASSERT_TRUE(StageStyle::applyPreset(stage, "DarkBlue"));
    // An unknown preset name is refused, and the DarkBlue colours checked below must survive the
    // attempt.
    EXPECT_FALSE(StageStyle::applyPreset(stage, "Mauve"));
    expectColor(shapes[0], {0x2C / 255.0f, 0x35 / 255.0f, 0x46 / 255.0f});
    expectColor(shapes[4], {0x79 / 255.0f, 0x84 / 255.0f, 0x9E / 255.0f});
    expectColor(general, {0.1f, 0.2f, 0.3f});
    expectColor(expansion, {0.1f, 0.2f, 0.3f});
}

TEST_F(StageStylePresets, GraysFixHueAndSaturation) {
    Layer* shape = addLayer(stage, LayerType::Shape);
    Layer* route = addLayer(stage, LayerType::Route);
    // Every default colour has a channel at 1: value 0.9, and HSV (0, 0.05, 0.9) is (0.9, 0.855, 0.855).
    StageStyle::applyWarmGray(stage);
    expectColor(shape, {0.9f, 0.855f, 0.855f}, 1e-5f);
    expectColor(route, {0.9f, 0.855f, 0.855f}, 1e-5f);
    // Hue 0.7 lies in sector 4: (t, p, v) with t = v (1 - s (1 - 0.2)).
    StageStyle::applyCoolGray(stage);
    // With saturation 0.1 and value 0.9 this is (0.828, 0.81, 0.9). The value stays at 0.9
    // although warm gray had already lowered it.
    expectColor(shape, {0.9f * (1 - 0.1f * 0.8f), 0.81f, 0.9f}, 1e-5f);
}

TEST_F(StageStylePresets, RandomizersDiffer) {
    Layer* shape = addLayer(stage, LayerType::Shape);
    // A fixed seed makes the run repeatable, so the two draws cannot be equal by chance on some
    // runs only.
    std::srand(11);
    StageStyle::randomizePastel(stage);
    const float3 first = shape->color;
    StageStyle::randomizePastel(stage);
    EXPECT_NE(first, shape->color);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(shape->color[c], 0.0f);
        EXPECT_LE(shape->color[c], 1.0f);
    }
    // The largest channel is the value in HSV, so a pastel colour always has full value.
    const float top = std::max({shape->color.x, shape->color.y, shape->color.z});
    EXPECT_NEAR(top, 1.0f, 1e-5f);
}

} // namespace
