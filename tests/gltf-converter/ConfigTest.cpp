/*
 * Checks how the converter's configuration record is filled and printed. Apply copies options into
 * the process-wide instance, so its tests hold a DefaultInstance; Load reads a JSON file into a
 * record of the test's own. The load tests start from fullFile(), alter one part, write the result
 * to a temporary folder and pass it to load(), which gathers the return value, the exception text,
 * the standard error output and the record. fullConfig() is the record expected for the unaltered
 * file, and it must be changed together with fullFile().
 */
#include "gltf-converter/Config.h"

#include "gltf-converter/ConvertOptions.h"
#include "gltf-converter/Geojson.h"

#include "ExternalTool.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>

using g2g::Config;
using g2g::ConvertOptions;
using g2g::LayerStyle;
using nlohmann::json;

namespace {

using Colour4 = std::array<float, 4>;

// Apply writes the process-wide record: a test that calls it starts from the defaults and leaves them behind.
struct DefaultInstance {
    DefaultInstance() { Config::Instance() = Config(); }
    // Runs as well when an ASSERT leaves the test early, so a failed test does not pass its styles
    // on to the next one.
    ~DefaultInstance() { Config::Instance() = Config(); }
};

// Leaves ordinal alone, since that member is an output: Apply writes it back into the options.
ConvertOptions::Layer layer(bool enabled, std::int32_t index, std::int32_t kind, std::array<float, 3> colour) {
    ConvertOptions::Layer l;
    l.enabled = enabled;
    l.layerIndex = index;
    l.styleKind = kind;
    l.color = colour;
    return l;
}

// A complete configuration file with values other than the defaults.
json fullFile() {
    // The blank at the end of "outputGeom " is part of the key, and Load fails without it. Hatch
    // is a kind the loader does not know; it is here to show that such a descriptor still takes
    // its place in the style list.
    return json::parse(R"({
        "outputGeom ": false, "outputPOI": false, "outputGraph": true, "colorize": false, "unlit": false,
        "pbrMetallic": 0.25, "pbrRoughness": 0.5, "matAlpha": 0.5, "depthDiff": 0.5,
        "transform": [1, 0, 0, 1, 0, 0],
        "format": {"obj": true, "glb": false, "gltf": true},
        "extrusion": {"use": false, "offsetOut": 0.5, "offsetIn": 0.25, "height": 3, "doorWidth": 1,
                      "color": [0.5, 0.25, 0.125, 1], "unlit": true},
        "style": {"doorWidth": 0.75, "descriptor": [
            {"type": "Fill", "innerColor": [1, 0, 0, 1]},
            {"type": "Stroke", "innerColor": [0, 1, 0, 1], "strokeColor": [0, 0.5, 0, 1], "strokeWidth": 0.2},
            {"type": "Wall", "innerColor": [0, 0, 1, 1], "strokeColor": [0, 0, 0.5, 1], "strokeWidth": 0.3,
             "outlineColor": [0, 0, 0.25, 1], "outlineWidth": 0.05, "lightDir": [0, 0, -1], "extrusionTop": 2,
             "extrusionSideColor": [0.5, 1, 0.25, 0.8]},
            {"type": "Volume", "innerColor": [1, 1, 0, 1], "lightDir": [1, 0, 0],
             "extrusionSideColor": [1, 0.5, 0, 1], "extrusionTop": 4},
            {"type": "Hatch"}
        ]}
    })");
}

// The record that fullFile() describes.
Config fullConfig() {
    // Starts from the defaults because the file has no key for aggregateLayers, which must
    // therefore come through Load unchanged.
    Config c;
    c.outputGeom = false;
    c.outputPOI = false;
    c.outputGraph = true;
    c.colorize = false;
    c.unlit = false;
    c.pbrMetallic = 0.25f;
    c.pbrRoughness = 0.5f;
    c.matAlpha = 0.5f;
    c.depthDiff = 0.5f;
    c.transform = {1, 0, 0, 1, 0, 0};
    // Not a key of the file but derived from the transform. Read as three rows of two, its columns
    // are (1, 0, 0) and (0, 1, 0), and their cross product is (0, 0, 1).
    c.depthDirection = {0, 0, 1};
    c.format["obj"] = true;
    c.format["glb"] = false;
    c.format["gltf"] = true;
    // Filled by position: use, offsetOut, offsetIn, height, doorWidth, color, unlit. The door
    // width of 1 here is separate from the 0.75 below, which comes from the style object.
    c.extrusion = {false, 0.5f, 0.25f, 3, 1, {0.5f, 0.25f, 0.125f, 1}, true};
    c.doorWidth = 0.75f;
    LayerStyle fill;
    fill.type = LayerStyle::Fill;
    fill.innerColor = {1, 0, 0, 1};
    LayerStyle stroke;
    stroke.type = LayerStyle::Stroke;
    stroke.innerColor = {0, 1, 0, 1};
    stroke.strokeColor = {0, 0.5f, 0, 1};
    stroke.strokeWidth = 0.2f;
    // Base heights are not in the file: each is the descriptor's position times depthDiff, here 1
    // * 0.5. The wall gets 2 * 0.5 = 1, the volume 1.5 and the unknown kind 2, while the fill at
    // position 0 keeps the default.
    stroke.baseHeight = 0.5f;
    LayerStyle wall;
    wall.type = LayerStyle::Wall;
    wall.innerColor = {0, 0, 1, 1};
    wall.strokeColor = {0, 0, 0.5f, 1};
    wall.strokeWidth = 0.3f;
    wall.outlineColor = {0, 0, 0.25f, 1};
    wall.outlineWidth = 0.05f;
    wall.lightDir = {0, 0, -1};
    wall.extrusionTop = 2;
    // Ambient and diffuse are both derived from extrusionSideColor (0.5, 1, 0.25, 0.8): red, green
    // and blue times 0.2 for ambient and times 0.6 for diffuse. The alpha of 0.8 is carried over
    // unscaled.
    wall.ambientColor = {float(0.2 * 0.5), float(0.2 * 1.0), float(0.2 * 0.25), 0.8f};
    wall.diffuseColor = {float(0.6 * 0.5), float(0.6 * 1.0), float(0.6 * 0.25), 0.8f};
    wall.baseHeight = 1.0f;
    LayerStyle volume;
    volume.type = LayerStyle::Volume;
    volume.innerColor = {1, 1, 0, 1};
    volume.lightDir = {1, 0, 0};
    volume.extrusionTop = 4;
    volume.ambientColor = {float(0.2 * 1.0), float(0.2 * 0.5), 0, 1};
    volume.diffuseColor = {float(0.6 * 1.0), float(0.6 * 0.5), 0, 1};
    volume.baseHeight = 1.5f;
    // The Hatch descriptor: nothing but the height is set, so its type and colours stay at their
    // defaults.
    LayerStyle other;
    other.baseHeight = 2.0f;
    // Must follow the order of the descriptors in the file, because styles are compared by
    // position and their heights depend on it.
    c.layerStyles = {fill, stroke, wall, volume, other};
    return c;
}

// Floats are compared exactly, so expected values have to be worked out with arithmetic that
// rounds as the converter's does.
void expectSameStyle(const LayerStyle& a, const LayerStyle& b) {
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.innerColor, b.innerColor);
    EXPECT_EQ(a.baseHeight, b.baseHeight);
    EXPECT_EQ(a.strokeColor, b.strokeColor);
    EXPECT_EQ(a.strokeWidth, b.strokeWidth);
    EXPECT_EQ(a.outlineColor, b.outlineColor);
    EXPECT_EQ(a.outlineWidth, b.outlineWidth);
    EXPECT_EQ(a.lightDir, b.lightDir);
    EXPECT_EQ(a.ambientColor, b.ambientColor);
    EXPECT_EQ(a.diffuseColor, b.diffuseColor);
    EXPECT_EQ(a.extrusionTop, b.extrusionTop);
}

// One check for each member, so a failure names the member that differs. A member added to Config
// goes unchecked until it is added here.
void expectSame(const Config& a, const Config& b) {
    EXPECT_EQ(a.aggregateLayers, b.aggregateLayers);
    EXPECT_EQ(a.outputGeom, b.outputGeom);
    EXPECT_EQ(a.outputPOI, b.outputPOI);
    EXPECT_EQ(a.outputGraph, b.outputGraph);
    EXPECT_EQ(a.colorize, b.colorize);
    EXPECT_EQ(a.unlit, b.unlit);
    EXPECT_EQ(a.pbrMetallic, b.pbrMetallic);
    EXPECT_EQ(a.pbrRoughness, b.pbrRoughness);
    EXPECT_EQ(a.matAlpha, b.matAlpha);
    EXPECT_EQ(a.depthDiff, b.depthDiff);
    EXPECT_EQ(a.depthDirection, b.depthDirection);
    EXPECT_EQ(a.transform, b.transform);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.extrusion.use, b.extrusion.use);
    EXPECT_EQ(a.extrusion.offsetOut, b.extrusion.offsetOut);
    EXPECT_EQ(a.extrusion.offsetIn, b.extrusion.offsetIn);
    EXPECT_EQ(a.extrusion.height, b.extrusion.height);
    EXPECT_EQ(a.extrusion.doorWidth, b.extrusion.doorWidth);
    EXPECT_EQ(a.extrusion.color, b.extrusion.color);
    EXPECT_EQ(a.extrusion.unlit, b.extrusion.unlit);
    EXPECT_EQ(a.doorWidth, b.doorWidth);
    // ASSERT returns from this helper only, which keeps the loop below from indexing past the
    // shorter list; the calling test carries on.
    ASSERT_EQ(a.layerStyles.size(), b.layerStyles.size());
    for (std::size_t i = 0; i < a.layerStyles.size(); ++i) {
        SCOPED_TRACE(i);
        expectSameStyle(a.layerStyles[i], b.layerStyles[i]);
    }
}

std::string dumpOf(const Config& config) {
    std::ostringstream out;
    config.Dump(out);
    return out.str();
}

std::string writeFile(const GltfTest::TempFolder& folder, const std::string& text) {
    const std::string path = folder.file("config.json");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test loads it. Truncating lets one folder serve a whole table of cases under
    // the same file name.
    std::ofstream(path, std::ios::trunc) << text;
    return path;
}

// Loads into a fresh record; answers the result, the JSON library's error text and the standard error output.
struct LoadOutcome {
    // Stays false when Load throws, because the assignment is then never reached.
    bool result = false;
    std::string failure;
    std::string warnings;
    // Also holds whatever was read before a throw, which LoadFailures looks at.
    Config config;
};

LoadOutcome load(const std::string& path) {
    LoadOutcome outcome;
    // Capturing has to be ended by GetCapturedStderr before another capture starts, so the catch
    // below lets control fall through to it instead of returning.
    testing::internal::CaptureStderr();
    try {
        outcome.result = outcome.config.Load(path);
    } catch (const json::exception& failure) {
        outcome.failure = failure.what();
    }
    outcome.warnings = testing::internal::GetCapturedStderr();
    return outcome;
}

} // namespace

TEST(Config, ApplyOrdinalsAndTableSize) {
    // Needs a name: an unnamed temporary would be destroyed at once and would not reset the record
    // at the end of the test.
    DefaultInstance defaults;
    ConvertOptions options;
    options.layers = {layer(true, 2, LayerStyle::Fill, {1, 0.5f, 0}), layer(true, 5, LayerStyle::Stroke, {0, 1, 0}),
                      layer(false, 7, LayerStyle::Wall, {0, 0, 1})};
    // A marker value, so that the check below can tell an ordinal left alone from one that was
    // written.
    options.layers[2].ordinal = 42;
    Config::Apply(options);

    const Config& config = Config::Instance();
    // The largest index is 7, so there are 8 slots. The disabled layer counts towards the size
    // although its own slot stays empty, shown as type 0 below.
    ASSERT_EQ(config.layerStyles.size(), 8u);
    const std::int32_t types[8] = {0, 0, LayerStyle::Fill, 0, 0, LayerStyle::Stroke, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(config.layerStyles[i].type, types[i]) << i;
    }
    // Of the two enabled layers the lower index gets -1 and the higher 0. The base heights below
    // follow from this: the ordinal times the spacing between layers, so -0.001 and 0.
    EXPECT_EQ(options.layers[0].ordinal, -1);
    EXPECT_EQ(options.layers[1].ordinal, 0);
    EXPECT_EQ(options.layers[2].ordinal, 42); // disabled: not written
    EXPECT_EQ(config.layerStyles[2].baseHeight, -0.001f);
    EXPECT_EQ(config.layerStyles[5].baseHeight, 0.0f);
}

TEST(Config, ApplyColoursOfEachKind) {
    DefaultInstance defaults;
    const std::array<float, 3> orange = {1, 0.5f, 0};
    const std::array<float, 3> grey = {0.5f, 0.5f, 0.5f};
    // The check is a function because each kind fills a different set of style members.
    struct Case {
        const char* what;
        ConvertOptions::Layer layer;
        float saturation;
        std::function<void(const LayerStyle&)> check;
    };
    const Case cases[] = {
        {"saturation 0 turns the colour grey at its brightest", layer(true, 0, LayerStyle::Fill, orange), 0,
         [](const LayerStyle& s) {
             // The grey takes the largest component of the colour, here the red of 1, and not an
             // average.
             EXPECT_EQ(s.innerColor, (Colour4{1, 1, 1, 1}));
         }},
        {"saturation 1 keeps it", layer(true, 0, LayerStyle::Fill, orange), 1,
         [](const LayerStyle& s) {
             EXPECT_EQ(s.innerColor, (Colour4{1, 0.5f, 0, 1}));
         }},
        {"saturation 0.5 halves the way", layer(true, 0, LayerStyle::Fill, orange), 0.5f,
         [](const LayerStyle& s) {
             // Each component moves from the brightest one towards its own value by the
             // saturation: green is 1 + 0.5 * (0.5 - 1) = 0.75 and blue is 1 + 0.5 * (0 - 1) =
             // 0.5.
             EXPECT_EQ(s.innerColor, (Colour4{1, 0.75f, 0.5f, 1}));
         }},
        {"stroke", layer(true, 0, LayerStyle::Stroke, orange), 1,
         [&](const LayerStyle& s) {
             // The stroke is the layer colour darkened to 0.7 of itself: 1 gives 0.7, 0.5 gives
             // 0.35 and 0 stays 0, with alpha kept at 1.
             EXPECT_EQ(s.strokeColor, (Colour4{0.7f, 0.5f * 0.7f, 0, 1}));
             EXPECT_EQ(s.strokeWidth, 0.15f);
         }},
        {"a grey wall", layer(true, 0, LayerStyle::Wall, grey), 1,
         [&](const LayerStyle& s) {
             EXPECT_EQ(s.innerColor, (Colour4{0.5f, 0.5f, 0.5f, 1}));
             // The wall's other colours are fractions of its 0.5 grey: 0.3 of it for the stroke
             // (0.15), 0.5 for the outline (0.25) and 0.6 for ambient (0.3).
             EXPECT_EQ(s.strokeColor, (Colour4{0.15f, 0.15f, 0.15f, 1}));
             EXPECT_EQ(s.strokeWidth, 0.2f);
             EXPECT_EQ(s.outlineColor, (Colour4{0.25f, 0.25f, 0.25f, 1}));
             EXPECT_EQ(s.outlineWidth, 0.05f);
             EXPECT_EQ(s.ambientColor, (Colour4{0.3f, 0.3f, 0.3f, 1}));
             // Written as a product because the comparison is exact: in float, 0.8f - 0.6f is
             // slightly less than 0.2f, so a plain 0.1f would not match. The EXPECT_NEAR below
             // ties the result to the readable value.
             const float diffuse = 0.5f * (0.8f - 0.6f);
             EXPECT_EQ(s.diffuseColor, (Colour4{diffuse, diffuse, diffuse, 1}));
             EXPECT_NEAR(diffuse, 0.1f, 1e-6f);
             EXPECT_EQ(s.lightDir, (std::array<float, 3>{0, 0, -1}));
             EXPECT_EQ(s.extrusionTop, 1.25f);
         }},
        {"volume", layer(true, 0, LayerStyle::Volume, grey), 1,
         [&](const LayerStyle& s) {
             EXPECT_EQ(s.ambientColor, (Colour4{0.3f, 0.3f, 0.3f, 1}));
             EXPECT_EQ(s.extrusionTop, 1.25f);
             EXPECT_EQ(s.lightDir, (std::array<float, 3>{0, 0, -1}));
             EXPECT_EQ(s.strokeColor, (Colour4{0, 0, 0, 0})); // not a volume's
         }},
        {"a kind outside 1 to 4 gives no style", layer(true, 0, 7, grey), 1,
         [](const LayerStyle& s) { EXPECT_EQ(s.type, LayerStyle::None); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertOptions options;
        options.saturation = c.saturation;
        options.lightDir = {0, 0, -1};
        options.layers = {c.layer};
        Config::Apply(options);
        // An unknown kind takes up its slot too, so the size is 1 for each case and reading entry
        // 0 is in range.
        ASSERT_EQ(Config::Instance().layerStyles.size(), 1u);
        c.check(Config::Instance().layerStyles[0]);
    }
}

TEST(Config, ApplyCopiesTheOptionsAndRebuildsTheTable) {
    DefaultInstance defaults;
    ConvertOptions options;
    options.pbrMetallic = 0.3f;
    options.depthDiff = 0.25f;
    options.transform = {1, 0, 0, 1, 0, 0};
    options.doorWidth = 0.9f;
    // A later entry for the same index with a kind of 1 to 4 overwrites the earlier one; another kind does not.
    options.layers = {layer(true, 1, LayerStyle::Wall, {1, 1, 1}), layer(true, 1, LayerStyle::Fill, {0, 0, 0}),
                      layer(true, 0, LayerStyle::Wall, {1, 1, 1}), layer(true, 0, 9, {0, 0, 0})};
    Config::Apply(options);
    const Config& config = Config::Instance();
    EXPECT_EQ(config.pbrMetallic, 0.3f);
    // Options left untouched are copied as well. The record's own defaults are 0.9 for roughness
    // and 0.75 for alpha, as the dump test shows, and Apply replaces both with the options'
    // default of 1.
    EXPECT_EQ(config.pbrRoughness, 1.0f);
    EXPECT_EQ(config.matAlpha, 1.0f);
    EXPECT_EQ(config.depthDiff, 0.25f);
    EXPECT_EQ(config.transform, options.transform);
    EXPECT_EQ(config.doorWidth, 0.9f);
    EXPECT_TRUE(config.aggregateLayers);
    EXPECT_TRUE(config.unlit);
    // Four entries but only the indices 0 and 1, hence two slots.
    ASSERT_EQ(config.layerStyles.size(), 2u);
    EXPECT_EQ(config.layerStyles[0].type, LayerStyle::Wall);
    EXPECT_EQ(config.layerStyles[1].type, LayerStyle::Fill);
    EXPECT_EQ(config.layerStyles[1].innerColor, (Colour4{0, 0, 0, 1}));
    EXPECT_EQ(config.layerStyles[1].extrusionTop, 1.25f); // left from the wall

    // One export's styles never leak into the next.
    options.layers.clear();
    Config::Apply(options);
    EXPECT_TRUE(Config::Instance().layerStyles.empty());
    // A negative index has no slot and does not enlarge the table.
    options.layers = {layer(true, -3, LayerStyle::Fill, {1, 1, 1})};
    Config::Apply(options);
    EXPECT_TRUE(Config::Instance().layerStyles.empty());
    EXPECT_EQ(options.layers[0].ordinal, -1);
}

// No GeoJSON layer lies above the largest layer index, so a huge index cannot size the table.
TEST(Config, ApplyHugeLayerIndexIsBounded) {
    DefaultInstance defaults;
    ConvertOptions options;
    // One more than this index does not fit in an int32, so the case also covers how the table
    // size is worked out.
    options.layers = {layer(true, std::numeric_limits<std::int32_t>::max(), LayerStyle::Fill, {1, 1, 1}),
                      layer(true, 0, LayerStyle::Fill, {1, 1, 1})};
    Config::Apply(options);
    EXPECT_EQ(Config::Instance().layerStyles.size(), std::size_t(g2g::Geojson::MaxLayerIndex + 1));
    // Ordinals go by layer index, not by place in the list: the first entry has the higher index
    // and gets 0, the second gets -1.
    EXPECT_EQ(options.layers[0].ordinal, 0);
    EXPECT_EQ(options.layers[1].ordinal, -1);
    EXPECT_EQ(Config::Instance().layerStyles[0].baseHeight, -0.001f);
}

TEST(Config, LoadReadsEveryKey) {
    GltfTest::TempFolder folder;
    const LoadOutcome outcome = load(writeFile(folder, fullFile().dump(2)));
    EXPECT_EQ(outcome.failure, "");
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.warnings, "");
    // The members are compared as well as the dumps because the dump has no line for some of them,
    // such as the extrusion settings.
    expectSame(outcome.config, fullConfig());
    EXPECT_EQ(dumpOf(outcome.config), dumpOf(fullConfig()));
}

TEST(Config, LoadOfTheTransform) {
    // The exact bytes written to standard error. The escape sequences switch the word "Warning" to
    // bold blue and back.
    const std::string warning =
        "\x1b[1;34mWarning: \x1b[0mConfig.json::transform array size != 6. Using default value.\n";
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        bool result;
        std::array<float, 6> transform;
        std::array<float, 3> depthDirection;
    };
    const Case cases[] = {
        {"five elements: the warning, the current transform",
         [](json& f) {
             // A wrong length is no exception: Load warns, returns false, keeps the transform it
             // had and reads the remaining keys.
             f["transform"] = {1, 2, 3, 4, 5};
         },
         false,
         {1, 0, 0, 0, 0, -1},
         {0, 1, 0}},
        {"missing", [](json& f) { f.erase("transform"); }, false, {1, 0, 0, 0, 0, -1}, {0, 1, 0}},
        {"scaled default: a unit stacking direction",
         [](json& f) { f["transform"] = {2, 0, 0, 0, 0, -2}; },
         true,
         {2, 0, 0, 0, 0, -2},
         {0, 1, 0}},
        {"all zero: left unnormalised",
         [](json& f) { f["transform"] = {0, 0, 0, 0, 0, 0}; },
         true,
         {0, 0, 0, 0, 0, 0},
         {0, 0, 0}},
    };
    GltfTest::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json file = fullFile();
        c.change(file);
        const LoadOutcome outcome = load(writeFile(folder, file.dump()));
        EXPECT_EQ(outcome.failure, "");
        EXPECT_EQ(outcome.result, c.result);
        // The result doubles as the sign of a warning: false without an exception means the
        // transform was not taken from the file.
        EXPECT_EQ(outcome.warnings, c.result ? "" : warning);
        EXPECT_EQ(outcome.config.transform, c.transform);
        // The direction is the cross product of the transform's two columns, scaled to length 1.
        // For the doubled default, (2, 0, 0) and (0, 0, -2) give (0, 4, 0) and so (0, 1, 0). The
        // all-zero transform gives a vector of length 0, which cannot be scaled without dividing
        // by zero and stays as it is.
        EXPECT_EQ(outcome.config.depthDirection, c.depthDirection);
        EXPECT_EQ(outcome.config.pbrMetallic, 0.25f); // the rest is loaded
        EXPECT_EQ(outcome.config.layerStyles.size(), 5u);
    }
}

TEST(Config, LoadFailures) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        // Only a part of the message, since the library puts its own prefix with the exception id
        // in front.
        std::string failure; // text within what()
    };
    const Case cases[] = {
        {"\"outputGeom\" without its blank",
         [](json& f) {
             f["outputGeom"] = f["outputGeom "];
             f.erase("outputGeom ");
         },
         "key \"outputGeom \": type must be boolean, but is missing"},
        {"a number for a boolean", [](json& f) { f["colorize"] = 1; }, "key \"colorize\": type must be boolean"},
        {"a string for a number", [](json& f) { f["matAlpha"] = "0.5"; }, "key \"matAlpha\": type must be number"},
        {"a transform object of six members",
         [](json& f) {
             // Pairs in the braces make a JSON object, not an array. It has six members on
             // purpose: a test of the size alone would let it through.
             f["transform"] = {{"a", 1}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", 0}, {"f", -1}};
         },
         "key \"transform\": type must be array, but is object"},
        {"a format flag that is not a boolean", [](json& f) { f["format"]["obj"] = "yes"; },
         "key \"obj\": type must be boolean"},
        {"no extrusion unlit", [](json& f) { f["extrusion"].erase("unlit"); }, "key \"unlit\""},
        {"an extrusion colour of four strings",
         [](json& f) {
             // Four entries pass the length test, so it is the type of the first element that
             // fails.
             f["extrusion"]["color"] = {"a", "b", "c", "d"};
         },
         "key \"color[0]\": type must be number, but is string"},
        {"no style", [](json& f) { f.erase("style"); }, "key \"style\": type must be object, but is missing"},
        {"a wall without its outline width", [](json& f) { f["style"]["descriptor"][2].erase("outlineWidth"); },
         "key \"outlineWidth\""},
        {"an inner colour of three numbers",
         [](json& f) {
             // An inner colour of the wrong length is an error, unlike the extrusion colour, where
             // LoadKeepsWhatTheFileLeavesOut expects the old value to stay.
             f["style"]["descriptor"][0]["innerColor"] = {1, 0, 0};
         },
         "out_of_range.401] key \"innerColor\": needs 4 numbers, has 3"},
        {"a descriptor that is not an object", [](json& f) { f["style"]["descriptor"][0] = 5; },
         "type must be object, but is number"},
        {"a document that is an array", [](json& f) { f = json::array({1}); }, "type must be object, but is array"},
    };
    GltfTest::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json file = fullFile();
        c.change(file);
        const LoadOutcome outcome = load(writeFile(folder, file.dump()));
        EXPECT_NE(outcome.failure.find(c.failure), std::string::npos) << outcome.failure;
    }
    // Text that is no configuration at all.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    // The first text is a valid file cut off after 60 characters, inside the object.
    for (const auto& [text, failure] : std::vector<std::pair<std::string, std::string>>{
             {fullFile().dump().substr(0, 60), "parse_error.101"}, {deep, "out_of_range.408"}}) {
        EXPECT_NE(load(writeFile(folder, text)).failure.find(failure), std::string::npos) << failure;
    }
    // An absent file also arrives as an exception of the JSON library, the only kind load()
    // catches, and not as a false result.
    EXPECT_NE(load(folder.file("absent.json")).failure.find("cannot open file"), std::string::npos);

    // The members read before the failure keep their new values.
    json file = fullFile();
    file.erase("style");
    // Load does not roll back: a caller that catches the exception holds a record with a mix of
    // new and old values.
    const LoadOutcome partial = load(writeFile(folder, file.dump()));
    EXPECT_EQ(partial.config.pbrMetallic, 0.25f);
    EXPECT_EQ(partial.config.extrusion.height, 3.0f);
}

TEST(Config, LoadKeepsWhatTheFileLeavesOut) {
    json file = fullFile();
    file.erase("format");
    file["extrusion"]["color"] = {0, 0, 0}; // only exactly four entries replace the colour
    // A null descriptor means no styles, whereas leaving out the whole style object is an error.
    file["style"]["descriptor"] = nullptr;
    GltfTest::TempFolder folder;
    const LoadOutcome outcome = load(writeFile(folder, file.dump()));
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.config.format, Config().format);
    EXPECT_EQ(outcome.config.extrusion.color, (std::vector<float>{1, 1, 1, 1}));
    EXPECT_TRUE(outcome.config.layerStyles.empty());
}

TEST(Config, DumpOfTheDefaults) {
    std::ostringstream out;
    // Formatting that would spoil the text if Dump relied on the caller's: left alignment, for
    // one, would move the numbers of the transform, which are padded on the left.
    out << std::hex << std::setprecision(2) << std::left;
    // Dump returns the stream, so 255 is printed right after it and comes out as ff only if the
    // hex setting has been restored.
    Config().Dump(out) << 255;
    EXPECT_EQ(out.str(), "Converter Configurations:\n"
                         " - Output Geometry: true\n"
                         " - Output POI     : true\n"
                         " - Output Graph   : true\n"
                         " - Use Colors: true\n"
                         " - Unlit: true\n"
                         " - PBR metallic  constant: 0.1\n"
                         " - PBR roughness constant: 0.9\n"
                         " - layer alpha channel   : 0.75\n"
                         " - Depth difference between layers   : 0.001\n"
                         " - Depth difference direction        : [0, 1, 0]\n"
                         " - Transform from from geojson to glb:\n"
                         "    [             1,             0 ]\n"
                         "    [             0,             0 ]\n"
                         "    [             0,            -1 ]\n"
                         "Output formats: glb \n"
                         "ff"); // the caller's format is back
}
