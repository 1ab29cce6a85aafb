// Reading the engine configuration: defaults, presence rules, value forms, parameter kinds and type errors.
#include "Tulm/Runtime/ApplicationConfig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Tulm::ApplicationConfig;
using Kind = ApplicationConfig::ManipulatorParameter::Kind;

// Runs a table of documents through the parser. Each row gives the text, the result expected from
// parse and a check of the configuration afterwards; the check matters for failures too, since a
// type error leaves earlier values in place.
TEST(ApplicationConfig, Documents) {
    struct Case {
        const char* text;
        bool ok;
        std::function<void(const ApplicationConfig&)> check;
    };
    const Case cases[] = {
        {"{}", true,
         [](const ApplicationConfig& c) {
             // An empty document is valid and leaves the defaults, under which clear, discard and
             // clearEnabled are all on.
             EXPECT_TRUE(c.loaders.empty());
             EXPECT_TRUE(c.screens.empty());
             EXPECT_TRUE(c.clear && c.discard && c.clearEnabled);
         }},
        {"[1, 2]", true, [](const ApplicationConfig& c) { EXPECT_TRUE(c.screens.empty()); }},
        {R"({"screens": [1, 2]})", true,
         [](const ApplicationConfig& c) {
             // Entries that are not objects are no error: each number still adds a screen, and
             // that screen has default values.
             ASSERT_EQ(c.screens.size(), 2u);
             EXPECT_EQ(c.screens[1].fov, 60.0);
             EXPECT_TRUE(c.screens[1].isInteractable);
         }},
        {R"({"screens": [{"camera": {"projection": {"fov": 45, "zNear": 2, "direction": "HORIZONTAL"}}}]})", true,
         [](const ApplicationConfig& c) {
             // The projection is taken as a whole or not at all. zFar is missing here, so the
             // given fov of 45, zNear of 2 and direction are ignored and the defaults 60, 1 and
             // VERTICAL stay.
             const auto& s = c.screens.at(0);
             EXPECT_EQ(s.fov, 60.0);
             EXPECT_EQ(s.zNear, 1.0);
             EXPECT_EQ(s.zFar, 100.0);
             EXPECT_EQ(s.fovDirection, "VERTICAL");
         }},
        {R"({"screens": {"a": {"camera": {"projection": {"fov": 45, "zNear": 2, "zFar": 50, "direction": "ADAPTIVE"}}}}})",
         true,
         [](const ApplicationConfig& c) {
             // With all four projection keys present the values are applied. `screens` is an
             // object here instead of an array, and its member values are read as the list.
             const auto& s = c.screens.at(0);
             EXPECT_EQ(s.fov, 45.0);
             EXPECT_EQ(s.zFar, 50.0);
             EXPECT_EQ(s.fovDirection, "ADAPTIVE");
         }},
        {R"({"renderer": {"clearOptions": {"enable": false}}})", true,
         [](const ApplicationConfig& c) { EXPECT_TRUE(c.clearEnabled); }},
        {R"({"renderer": {"clearOptions": {"clear": false, "enable": false, "color": {"r": 1, "g": 0.5, "b": 0, "a": 1}}}})",
         true,
         [](const ApplicationConfig& c) {
             // With `clear`, `enable` and `color` given together the options take effect. In the
             // row above, `enable` stands alone and its false is ignored.
             EXPECT_FALSE(c.clear);
             EXPECT_FALSE(c.clearEnabled);
             EXPECT_FLOAT_EQ(c.clearColor[1], 0.5f);
         }},
        {R"({"screens": [{"scene": {"skybox": true, "directionalLight": {"intensity": true, "color": "red"}}}]})", true,
         [](const ApplicationConfig& c) {
             // A bare true enables the skybox without data. The light is equally lenient: true as
             // intensity reads as 1, and a string as colour is no error and gives 0.98 for the
             // first component.
             const auto& s = c.screens.at(0);
             EXPECT_TRUE(s.skyboxEnabled);
             EXPECT_TRUE(s.skyboxData.empty());
             EXPECT_EQ(s.skyboxColor[3], 0.0f);
             EXPECT_EQ(s.lightIntensity, 1.0f);
             EXPECT_FLOAT_EQ(s.lightColor[0], 0.98f);
         }},
        {R"({"screens": [{"camera": {"manipulator": {"type": "OrbitManipulatorZ",
             "parameters": {"b": 1, "a": [1, 2], "c": [1, 2, 3, 4], "d": "x", "e": true, "f": [7]}}}}]})",
         true,
         [](const ApplicationConfig& c) {
             const auto& p = c.screens.at(0).manipulatorParameters;
             EXPECT_EQ(c.screens[0].manipulatorType, "OrbitManipulatorZ");
             // Six parameters are given and four survive: the array of four numbers, `c`, and the
             // string, `d`, are dropped without an error. The rest come out in order of name, not
             // of appearance, so `a` precedes `b`, and the one-element array `f` yields its single
             // value, 7.
             ASSERT_EQ(p.size(), 4u);
             EXPECT_EQ(p[0].name, "a");
             EXPECT_EQ(p[0].kind, Kind::FLOAT2);
             EXPECT_EQ(p[0].value.f[1], 2.0f);
             EXPECT_EQ(p[1].name, "b");
             EXPECT_EQ(p[1].kind, Kind::FLOAT);
             EXPECT_EQ(p[2].name, "e");
             EXPECT_EQ(p[2].kind, Kind::BOOL);
             EXPECT_EQ(p[3].name, "f");
             EXPECT_EQ(p[3].value.f[0], 7.0f);
         }},
        {R"({"screens": [{"camera": {"manipulator": {"type": "X", "parameters": [true, 2.5]}}}]})", true,
         [](const ApplicationConfig& c) {
             // Parameters given as an array are named by their index, "0" and "1", so lookups by
             // name work for both forms.
             const auto& p = c.screens.at(0).manipulatorParameters;
             ASSERT_EQ(p.size(), 2u);
             EXPECT_EQ(p[0].name, "0");
             EXPECT_TRUE(p[0].value.b);
             EXPECT_EQ(p[1].name, "1");
         }},
        {R"({"screens": [{"gesture": {"recognizers": "TAP", "receivers": {"x": "A"}},
             "lock": {"lock": [], "unlock": null}, "isInteractable": false,
             "scene": {"shadowPlane": {"orientation": "Z_UP", "offset": 2}}, "viewport": [0, 0, 0.5, 1]}]})",
         true,
         [](const ApplicationConfig& c) {
             // A single string counts as a list of one, and an object counts as the list of its
             // values. An empty array or null for the lock lists is accepted and gives no
             // gestures.
             const auto& s = c.screens.at(0);
             EXPECT_EQ(s.recognizers, std::vector<std::string>{"TAP"});
             EXPECT_EQ(s.receivers, std::vector<std::string>{"A"});
             EXPECT_TRUE(s.lockGestures.empty());
             EXPECT_FALSE(s.isInteractable);
             // Z_UP is stored as 1; the built-in configuration below has 0 here.
             EXPECT_EQ(s.shadowPlaneOrientation, 1);
             EXPECT_EQ(s.shadowPlaneOffset, 2.0f);
             EXPECT_EQ(s.viewport[2], 0.5f);
         }},
        // Type errors stop the read, keeping what came before.
        {R"({"screens": [{"gesture": {"recognizers": ["TAP", 3, "DRAG"]}, "isInteractable": false}]})", false,
         [](const ApplicationConfig& c) {
             // The number 3 stops the read: "TAP" came before it and is kept, "DRAG" is not
             // reached, and isInteractable keeps its default of true although the document says
             // false.
             EXPECT_EQ(c.screens.at(0).recognizers, std::vector<std::string>{"TAP"});
             EXPECT_TRUE(c.screens[0].isInteractable);
         }},
        {R"({"screens": [{"camera": {"projection": {"fov": true, "zNear": 2, "zFar": 5, "direction": "VERTICAL"}}}]})",
         false, [](const ApplicationConfig& c) { EXPECT_EQ(c.screens.at(0).fov, 60.0); }},
        {R"({"screens": [{"view": {"enable": 1}}, {}]})", false,
         [](const ApplicationConfig& c) {
             // The number 1 is not accepted as a boolean. The screen being read stays in the list
             // with its view already enabled, but the second screen is never added.
             EXPECT_EQ(c.screens.size(), 1u);
             EXPECT_TRUE(c.screens[0].viewEnabled);
         }},
        {R"({"screens": [{"scene": {"IBL": {"enable": true}}}]})", false,
         [](const ApplicationConfig& c) { EXPECT_TRUE(c.screens.at(0).iblEnabled); }},
        {R"({"screens": [{"camera": {"manipulator": "OrbitManipulatorY"}}]})", false,
         [](const ApplicationConfig& c) { EXPECT_TRUE(c.screens.at(0).manipulatorType.empty()); }},
        // Malformed text (and comments) leave the configuration untouched.
        {R"({"resource": {"loaders": ["KTX"]} )", false,
         [](const ApplicationConfig& c) { EXPECT_TRUE(c.loaders.empty()); }},
        {"{\"resource\": {\"loaders\": [\"KTX\"]} /* no */}", false,
         [](const ApplicationConfig& c) { EXPECT_TRUE(c.loaders.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row starts from a fresh configuration, because parse adds to the one it is given
        // and values from one row would otherwise leak into the next.
        ApplicationConfig config;
        EXPECT_EQ(ApplicationConfig::parse(c.text, config), c.ok);
        // Runs whatever parse returned, so that the partly filled state after a failure is
        // verified as well.
        c.check(config);
    }
}

// Parsing twice into one configuration appends to its lists instead of replacing them, so a later
// document can extend an earlier one.
TEST(ApplicationConfig, DocumentsAccumulate) {
    ApplicationConfig config;
    ASSERT_TRUE(ApplicationConfig::parse(R"({"resource": {"loaders": ["KTX"]}, "screens": [{}]})", config));
    ASSERT_TRUE(ApplicationConfig::parse(R"({"resource": {"loaders": {"a": "GLTF"}}, "screens": {}})", config));
    // The first document gives its loaders as an array and the second as an object; both add their
    // values, in the order of the parse calls.
    EXPECT_EQ(config.loaders, (std::vector<std::string>{"KTX", "GLTF"}));
    // The empty `screens` object adds no screen and does not remove the one from the first
    // document, so the count stays 1.
    EXPECT_EQ(config.screens.size(), 1u);
}

// Pins the values that apply when the built-in text is used, so a change to that text has to be
// matched here.
TEST(ApplicationConfig, BuiltInConfiguration) {
    ApplicationConfig config;
    ASSERT_TRUE(ApplicationConfig::parse(ApplicationConfig::builtIn(), config));
    // The built-in text contains tabs, so parsing it also shows that the parser accepts them.
    EXPECT_NE(ApplicationConfig::builtIn().find('\t'), std::string_view::npos);
    // The comparison covers the order of the loaders as well as their names.
    EXPECT_EQ(config.loaders, (std::vector<std::string>{"KTX", "GLTF", "Image", "Assimp"}));
    EXPECT_EQ(config.clearColor, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_TRUE(config.clearEnabled && config.clear && config.discard);
    ASSERT_EQ(config.screens.size(), 1u);
    const auto& s = config.screens[0];
    EXPECT_TRUE(s.lightEnabled && s.isShadowCaster && s.castLight && s.isSun);
    EXPECT_EQ(s.shadowQuality, 1);
    EXPECT_TRUE(s.shadowPlaneEnabled);
    // Compared exactly, not within a tolerance, so the stored value has to be the float nearest to
    // -0.05.
    EXPECT_EQ(s.shadowPlaneOffset, -0.05f);
    EXPECT_EQ(s.shadowPlaneOrientation, 0);
    EXPECT_TRUE(s.manipulatorType.empty());
    // These features stay off unless a configuration turns them on; the light and the shadow
    // plane, checked above, are on.
    EXPECT_FALSE(s.iblEnabled || s.skyboxEnabled || s.viewEnabled || s.postProcessorEnabled);
    EXPECT_TRUE(s.recognizers.empty());
    EXPECT_TRUE(s.isInteractable);
    EXPECT_TRUE(config.ownsProvider());
}

} // namespace
