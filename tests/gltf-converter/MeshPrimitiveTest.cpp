/*
 * Checks that a mesh primitive needs attributes, and which of its optional members reach the JSON.
 * The attributes are built separately and moved in; the builder can then be built repeatedly,
 * changed between builds, or copied.
 */
#include "gltf-converter/MeshPrimitive.h"

#include "BuildFailure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using GltfComponent::MeshAttributes;
using GltfComponent::MeshPrimitive;
using GltfTest::buildFailure;
using GltfTest::errorList;

using Builder = MeshPrimitive::MeshPrimitiveBuilder;

namespace {
MeshAttributes position(int accessor) {
    return MeshAttributes::MeshAttributesBuilder().setPosition(accessor).build(true);
}
} // namespace

TEST(MeshPrimitiveBuilder, AttributesAreRequired) {
    EXPECT_EQ(buildFailure(Builder().setMode(4).setIndices(1).setMaterial(0)),
              errorList("MeshPrimitiveBuilder", {"Some Required Elements not filled"}));
    // An unchecked build skips the required-element rule and writes what is there.
    EXPECT_EQ(Builder().setIndices(1).build(false).json()->dump(), R"({"indices":1})");
}

TEST(MeshPrimitiveBuilder, Members) {
    MeshAttributes attributes = position(0);
    Builder b;
    b.setAttributes(std::move(attributes));
    EXPECT_TRUE(attributes.json()->is_null());
    EXPECT_EQ(b.build().json()->dump(), R"({"attributes":{"POSITION":0}})"); // the default mode is not written
    // The first build left the builder's contents in place, so just the mode is added.
    EXPECT_EQ(b.setMode(1).build().json()->dump(), R"({"attributes":{"POSITION":0},"mode":1})");

    const std::vector<nlohmann::json> targets = {{{"POSITION", 4}}, {{"POSITION", 5}}};
    // The setters act on a temporary copy of b. A mode of 4 set by hand is written, whereas a mode
    // never set is not.
    const Builder copy = Builder(b).setMode(4).setIndices(2).setMaterial(3).setTargets(targets);
    EXPECT_EQ(Builder(copy).build().json()->dump(), R"({"attributes":{"POSITION":0},"indices":2,"material":3,"mode":4,)"
                                                    R"("targets":[{"POSITION":4},{"POSITION":5}]})");
    EXPECT_EQ(b.build().json()->dump(), R"({"attributes":{"POSITION":0},"mode":1})"); // the copy did not touch b
}
