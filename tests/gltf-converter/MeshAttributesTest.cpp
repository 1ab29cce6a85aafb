/*
 * Checks how the attribute builder numbers and names its entries. Texture coordinates, colours,
 * joints and weights are numbered sets that must run from 0 without gaps when checked, and each
 * kind is tested apart from the others. The values are accessor indices, which become JSON members
 * such as TEXCOORD_0.
 */
#include "gltf-converter/MeshAttributes.h"

#include "BuildFailure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using GltfComponent::MeshAttributes;
using GltfTest::buildFailure;

using Builder = MeshAttributes::MeshAttributesBuilder;

TEST(MeshAttributesBuilder, NumberedSetsStartAtZeroWithoutGaps) {
    struct Case {
        const char* what;
        std::function<Builder()> make;
        std::vector<std::string> errors;
    };
    // Only the set numbers matter, not the order of the calls: colours 1 then 0 pass, 1 and 2 fail
    // because 0 is missing, and 0 and 2 fail because 1 is missing. Custom attributes have no
    // numbering rule, so the -9 in the last row adds no error.
    const Case cases[] = {
        {"empty", [] { return Builder(); }, {}},
        {"colours 0 and 1", [] { return Builder().setColor(1, 4).setColor(0, 3); }, {}},
        {"colours 1 and 2",
         [] { return Builder().setColor(1, 4).setColor(2, 3); },
         {"Color_n should have consecutive n. Starting from 0"}},
        {"colours 0 and 2",
         [] { return Builder().setColor(0, 4).setColor(2, 3); },
         {"Color_n should have consecutive n. Starting from 0"}},
        {"texcoord -1",
         [] { return Builder().setTexcoord(-1, 2); },
         {"Texcoord_n should have consecutive n. Starting from 0"}},
        {"set again replaces, no gap", [] { return Builder().setJoints(0, 1).setJoints(0, 2).setJoints(1, 3); }, {}},
        {"every set broken, in order",
         [] { return Builder().setWeights(3, 0).setJoints(1, 0).setColor(5, 0).setTexcoord(1, 0).setCustom("x", -9); },
         {"Texcoord_n should have consecutive n. Starting from 0", "Color_n should have consecutive n. Starting from 0",
          "Joints_n should have consecutive n. Starting from 0",
          "Weights_n should have consecutive n. Starting from 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string expected = "built";
        if (!c.errors.empty()) {
            // The header has the singular MeshAttributeBuilder, unlike the class name, and the
            // comparison is exact.
            expected = "MeshAttributeBuilder failed build: List of errors: \n";
            for (const std::string& e : c.errors) {
                expected += "\t" + e + "\n";
            }
        }
        EXPECT_EQ(buildFailure(c.make()), expected);
    }
}

TEST(MeshAttributesBuilder, Members) {
    EXPECT_EQ(Builder().build().json()->dump(), "{}");
    // A negative accessor index counts as not set, so NORMAL is missing from the output.
    EXPECT_EQ(Builder().setPosition(3).setNormal(-1).setTexcoord(0, 5).build().json()->dump(),
              R"({"POSITION":3,"TEXCOORD_0":5})");
    // The builder puts the underscore in front of a custom name; callers pass the name without it.
    EXPECT_EQ(Builder().setCustom("BATCHID", 7).build().json()->dump(), R"({"_BATCHID":7})");

    // Sets in ascending number (10 after 9, not after 1), with every kind of attribute.
    Builder all;
    // Sets are added from 10 down to 0 with rising values, so set 10 gets 100 and set 0 gets 110.
    // A mix-up of number and value would show below.
    for (int n = 0; n <= 10; ++n) {
        all.setTexcoord(10 - n, 100 + n);
    }
    all.setPosition(0).setNormal(1).setTangent(2).setColor(0, 3).setJoints(0, 4).setWeights(0, 5).setCustom("ID", 6);
    const MeshAttributes attributes = all.build(true);
    std::vector<std::string> keys;
    for (const auto& [key, value] : attributes.json().items()) {
        keys.push_back(key);
    }
    // The JSON library sorts keys as text, which puts TEXCOORD_10 between 1 and 2, and _ID last
    // because the underscore follows the capital letters.
    const std::vector<std::string> expected = {"COLOR_0",    "JOINTS_0",   "NORMAL",      "POSITION",   "TANGENT",
                                               "TEXCOORD_0", "TEXCOORD_1", "TEXCOORD_10", "TEXCOORD_2", "TEXCOORD_3",
                                               "TEXCOORD_4", "TEXCOORD_5", "TEXCOORD_6",  "TEXCOORD_7", "TEXCOORD_8",
                                               "TEXCOORD_9", "WEIGHTS_0",  "_ID"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(attributes.json()["TEXCOORD_10"], 100);
    EXPECT_EQ(attributes.json()["TEXCOORD_0"], 110);

    // Unchecked, a gap is written as it stands.
    EXPECT_EQ(Builder().setColor(2, 1).build(false).json()->dump(), R"({"COLOR_2":1})");
}
