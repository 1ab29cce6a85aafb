/*
 * Checks which factors the metallic-roughness builder accepts, the exact text it gives for the
 * others, and the JSON it writes. The rules run as a table of factories: each makes a builder,
 * buildFailure tries to build it, and the result is compared with "built" or with the full error
 * list. Errors come in the order of the rules, not in the order of the setter calls.
 */
#include "gltf-converter/MaterialPbrMetallicRoughness.h"

#include "BuildFailure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>

using GltfComponent::MaterialPbrMetallicRoughness;
using GltfTest::buildFailure;
using GltfTest::errorList;

using Builder = MaterialPbrMetallicRoughness::MaterialPbrMetallicRoughnessBuilder;

namespace {
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
}

TEST(MaterialPbrMetallicRoughnessBuilder, RulesAndTheirTexts) {
    struct Case {
        const char* what;
        std::function<Builder()> make;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"empty", [] { return Builder(); }, {}},
        {"bounds are inclusive",
         [] {
             return Builder().setBaseColorFactor({0, 1, 0, 1}).setRoughnessFactor(1).setMetallicFactor(0);
         },
         {}},
        {"three colour values",
         [] {
             // The values are also above 1, yet the size error stands alone: a list of the wrong
             // length gets no range error.
             return Builder().setBaseColorFactor({2, 2, 2});
         },
         {"Size of baseColorFactor should be 4"}},
        {"colour out of range, reported once",
         [] {
             // Both 1.2 and -0.1 are outside the range, but the rule reports the list once, not
             // each value.
             return Builder().setBaseColorFactor({1.2f, -0.1f, 0.5f, 1});
         },
         {"Value of baseColorFactor out of range"}},
        {"roughness 1.01",
         [] { return Builder().setRoughnessFactor(1.01f); },
         {"Value of roughnessFactor should be inside [0.0f. 1.0f]"}},
        {"both factors out, roughness first",
         [] { return Builder().setMetallicFactor(-0.5f).setRoughnessFactor(2); },
         {"Value of roughnessFactor should be inside [0.0f. 1.0f]",
          "Value of metallicFactor should be inside [0.0f. 1.0f]"}},
        {"NaN passes the range rules, not the finiteness rules",
         [] {
             // NaN compares false with both bounds, so a test for "below 0 or above 1" lets it
             // through; the separate finiteness rule has to catch it.
             return Builder().setBaseColorFactor({NaN, 0, 0, 1}).setMetallicFactor(NaN).setRoughnessFactor(NaN);
         },
         {"Value of baseColorFactor is not finite", "Value of roughnessFactor is not finite",
          "Value of metallicFactor is not finite"}},
        {"infinite colour",
         [] {
             // Infinity is greater than 1, so unlike NaN it breaks both rules, with the range
             // error first.
             return Builder().setBaseColorFactor({std::numeric_limits<float>::infinity(), 0, 0, 1});
         },
         {"Value of baseColorFactor out of range", "Value of baseColorFactor is not finite"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string expected = "built";
        if (!c.errors.empty()) {
            expected = "MaterialPbrMetallicRoughnessBuilder failed build: List of errors: \n";
            for (const std::string& e : c.errors) {
                expected += "\t" + e + "\n";
            }
        }
        EXPECT_EQ(buildFailure(c.make()), expected);
    }
}

TEST(MaterialPbrMetallicRoughnessBuilder, Members) {
    EXPECT_EQ(Builder().build().json()->dump(), "{}");
    // These fractions are exact in binary, so widening them from float to double adds no digits to
    // the dump.
    const MaterialPbrMetallicRoughness block =
        Builder().setRoughnessFactor(0.5f).setMetallicFactor(0).setBaseColorFactor({1, 0.5f, 0.25f, 1}).build();
    EXPECT_EQ(block.json().dump(),
              R"({"baseColorFactor":[1.0,0.5,0.25,1.0],"metallicFactor":0.0,"roughnessFactor":0.5})");

    // Texture references are copied as they are at build time; one set empty is written as null.
    GltfComponent::TextureInfo texture(nlohmann::json{{"index", 0}, {"texCoord", 1}});
    Builder b;
    // Moving the texture in leaves its JSON null, which the next check relies on.
    b.setBaseColorTexture(std::move(texture)).setMetallicRoughnessTexture(GltfComponent::TextureInfo());
    EXPECT_TRUE(texture.json()->is_null());
    EXPECT_EQ(b.build().json()->dump(),
              R"({"baseColorTexture":{"index":0,"texCoord":1},"metallicRoughnessTexture":null})");
}
