/*
 * Checks which members the buffer view builder writes and which ones a checked build insists on,
 * comparing whole dumps and whole failure texts.
 */
#include "gltf-converter/BufferView.h"

#include "BuildFailure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using GltfComponent::BufferView;
using GltfTest::buildFailure;
using GltfTest::errorList;

using Builder = BufferView::BufferViewBuilder;

TEST(BufferViewBuilder, WritesOnlyWhatWasSet) {
    EXPECT_EQ(Builder().setBuffer(0).setByteLength(16).build(true).json()->dump(), R"({"buffer":0,"byteLength":16})");
    // The setters run in the reverse of key order, and the dump still comes out sorted by key.
    const BufferView full =
        Builder().setTarget(34962).setByteStride(12).setByteOffset(8).setByteLength(48).setBuffer(1).build(true);
    EXPECT_EQ(full.json().dump(), R"({"buffer":1,"byteLength":48,"byteOffset":8,"byteStride":12,"target":34962})");
    EXPECT_EQ(full.typeCode(), GltfComponent::ComponentType::BufferView);
    // Unchecked, a view without its required members is written as it stands.
    EXPECT_EQ(Builder().setByteStride(4).build(false).json()->dump(), R"({"byteStride":4})");
}

TEST(BufferViewBuilder, BufferAndByteLengthAreRequired) {
    const std::string missing = errorList("BufferViewBuilder", {"Some Required Elements not filled"});
    // Either member without the other gives the same message, which does not say which one is
    // absent.
    EXPECT_EQ(buildFailure(Builder().setBuffer(0)), missing);
    EXPECT_EQ(buildFailure(Builder().setByteLength(4)), missing);
    EXPECT_EQ(buildFailure(Builder()), missing);
    // No value is tested.
    EXPECT_EQ(buildFailure(Builder().setBuffer(-1).setByteLength(-4).setByteStride(-2)), "built");
}
