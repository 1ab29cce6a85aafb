/*
 * Checks the mesh builder, which needs a list of primitives and finite weights, and nests the
 * finished primitives in its JSON. Primitives come from the helper below, already checked, and are
 * moved in as a list.
 */
#include "gltf-converter/Mesh.h"

#include "BuildFailure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

using GltfComponent::Mesh;
using GltfComponent::MeshAttributes;
using GltfComponent::MeshPrimitive;
using GltfTest::buildFailure;

using Builder = Mesh::MeshBuilder;

namespace {
MeshPrimitive primitive(int position, int indices) {
    return MeshPrimitive::MeshPrimitiveBuilder()
        .setAttributes(MeshAttributes::MeshAttributesBuilder().setPosition(position).build(true))
        .setIndices(indices)
        .setMode(4)
        .build(true);
}
} // namespace

// The mesh builder validates silently: its failure text names no rule.
TEST(MeshBuilder, FailsWithoutMessages) {
    // The builder's name is empty, so the text begins with the space that would follow it.
    EXPECT_EQ(buildFailure(Builder()), " failed build: Writing Error Messages is Disabled.");
    EXPECT_EQ(buildFailure(Builder().setWeights({0.5f})), " failed build: Writing Error Messages is Disabled.");
    // An empty list counts as primitives being set, so it is the NaN weight that makes this build
    // fail.
    EXPECT_EQ(buildFailure(Builder().setPrimitives({}).setWeights({std::numeric_limits<float>::quiet_NaN()})),
              " failed build: Writing Error Messages is Disabled.");
    Builder b;
    // Asking for messages directly makes the builder name the broken rule, which its own build
    // keeps silent.
    EXPECT_FALSE(b.validate(true));
    EXPECT_EQ(b.errorText(), " failed build: List of errors: \n\tSome Required Elements not filled\n");
    EXPECT_TRUE(b.name().empty());
}

TEST(MeshBuilder, Members) {
    EXPECT_EQ(Builder().setPrimitives({}).build().json()->dump(), R"({"primitives":[]})");
    std::vector<MeshPrimitive> primitives;
    primitives.push_back(primitive(0, 1));
    primitives.push_back(primitive(2, 3));
    Builder b;
    b.setPrimitives(std::move(primitives)).setWeights({0.25f, 1});
    // Moving the vector hands over its whole storage, so the source is left empty.
    EXPECT_TRUE(primitives.empty());
    EXPECT_EQ(b.build().json()->dump(), R"({"primitives":[{"attributes":{"POSITION":0},"indices":1,"mode":4},)"
                                        R"({"attributes":{"POSITION":2},"indices":3,"mode":4}],"weights":[0.25,1.0]})");
    // Unchecked, weights are written even though the required primitives are missing.
    EXPECT_EQ(Builder().setWeights({1}).build(false).json()->dump(), R"({"weights":[1.0]})");
}
