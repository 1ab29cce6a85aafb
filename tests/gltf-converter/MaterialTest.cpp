/*
 * Checks the material builder: the rule that ties alphaCutoff to alphaMode, the finiteness rules,
 * the names written for the alpha modes, and how finished sub-components end up nested in the
 * material's JSON. Sub-components are built first and moved into the builder, which leaves the
 * source null. Members that were not set are left out of the output.
 */
#include "gltf-converter/Material.h"

#include "BuildFailure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

using GltfComponent::Material;
using GltfTest::buildFailure;
using GltfTest::errorList;

using Builder = Material::MaterialBuilder;

TEST(MaterialBuilder, AlphaCutoffNeedsAnAlphaMode) {
    EXPECT_EQ(buildFailure(Builder().setAlphaCutoff(0.5f)),
              errorList("MaterialBuilder", {"alphaCutoff must not be defined when alphaMode is not defined"}));
    EXPECT_EQ(Builder().setAlphaCutoff(0.5f).setAlphaMode(1).build().json()->dump(),
              R"({"alphaCutoff":0.5,"alphaMode":"MASK"})");
    // Only the pairing is tested, not the values.
    EXPECT_EQ(buildFailure(Builder().setAlphaMode(0).setAlphaCutoff(-3)), "built");
    // A list of two values builds as well, so the length of emissiveFactor is not checked either.
    EXPECT_EQ(buildFailure(Builder().setEmissiveFactor({9, 9})), "built");
    // The pairing rule is met here, which leaves just the finiteness errors. emissiveFactor is
    // reported first although it was set last.
    EXPECT_EQ(
        buildFailure(Builder()
                         .setAlphaMode(1)
                         .setAlphaCutoff(std::numeric_limits<float>::quiet_NaN())
                         .setEmissiveFactor({0, std::numeric_limits<float>::infinity(), 0})),
        errorList("MaterialBuilder", {"Value of emissiveFactor is not finite", "Value of alphaCutoff is not finite"}));
}

TEST(MaterialBuilder, Members) {
    EXPECT_EQ(Builder().build().json()->dump(), "{}");
    const char* modes[] = {"OPAQUE", "MASK", "BLEND"};
    // The mode number selects the text: 0 gives OPAQUE, 1 gives MASK and 2 gives BLEND.
    for (int mode = 0; mode < 3; ++mode) {
        EXPECT_EQ(Builder().setAlphaMode(mode).build().json()->at("alphaMode"), modes[mode]);
    }
    // A mode outside 0 to 2 is no error; the member is simply not written.
    EXPECT_EQ(Builder().setAlphaMode(5).build().json()->dump(), "{}");
    // An explicit false is still written, so doubleSided distinguishes "set to false" from "not
    // set".
    EXPECT_EQ(Builder().setAlphaMode(-1).setDoubleSided(false).build().json()->dump(), R"({"doubleSided":false})");
    EXPECT_EQ(Builder().setEmissiveFactor({1, 0, 0}).build().json()->dump(), R"({"emissiveFactor":[1.0,0.0,0.0]})");
}

// The converter's material: a checked metallic-roughness block inside a checked opaque material.
TEST(MaterialBuilder, HoldsItsSubComponents) {
    auto block = GltfComponent::MaterialPbrMetallicRoughness::MaterialPbrMetallicRoughnessBuilder()
                     .setBaseColorFactor({0.2f, 0.4f, 0.6f, 1})
                     .setMetallicFactor(0)
                     .setRoughnessFactor(1)
                     .build(true);
    Builder b;
    b.setPbrMetallicRoughness(std::move(block)).setAlphaMode(0).setDoubleSided(true);
    EXPECT_TRUE(block.json()->is_null());
    Material material = b.build(true);
    // The name is added through the JSON handle after the build, so it passes through none of the
    // builder's rules.
    material.json().setMember("name", "Floor_material");
    // The colour factors are floats widened to double, so 0.2f is printed as 0.20000000298023224,
    // while 1 is exact and stays 1.0.
    EXPECT_EQ(material.json()->dump(),
              R"({"alphaMode":"OPAQUE","doubleSided":true,"name":"Floor_material","pbrMetallicRoughness":)"
              R"({"baseColorFactor":[0.20000000298023224,0.4000000059604645,0.6000000238418579,1.0],)"
              R"("metallicFactor":0.0,"roughnessFactor":1.0}})");

    // The texture infos are given ready-made JSON, and it must appear unchanged under each
    // texture's own member.
    Builder textures;
    textures.setNormalTexture(GltfComponent::MaterialNormalTextureInfo(nlohmann::json{{"index", 1}, {"scale", 2.0}}))
        .setOcclusionTexture(GltfComponent::MaterialOcclusionTextureInfo(nlohmann::json{{"index", 2}}))
        .setEmissiveTexture(GltfComponent::TextureInfo(nlohmann::json{{"index", 3}}));
    EXPECT_EQ(textures.build().json()->dump(),
              R"({"emissiveTexture":{"index":3},"normalTexture":{"index":1,"scale":2.0},)"
              R"("occlusionTexture":{"index":2}})");
    // An empty block that was set is written as null.
    EXPECT_EQ(Builder().setPbrMetallicRoughness(GltfComponent::MaterialPbrMetallicRoughness()).build().json()->dump(),
              R"({"pbrMetallicRoughness":null})");
}
