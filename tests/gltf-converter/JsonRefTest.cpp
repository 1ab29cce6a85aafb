/*
 * Checks a handle over a JSON object: typed reads and chained writes go straight to the object
 * behind it, whether that belongs to a built component or to the test. Required members are
 * returned by value, while optional ones use an out parameter and a bool that tells whether the
 * member was there.
 */
#include "gltf-converter/JsonRef.h"

#include "gltf-converter/BufferView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>

using GltfComponent::JsonRef;

TEST(JsonRef, BufferViewMembers) {
    GltfComponent::BufferView view =
        GltfComponent::BufferView::BufferViewBuilder().setBuffer(0).setByteLength(8).build();
    JsonRef ref = view.json();
    EXPECT_EQ(ref.getBuffer(), 0);
    EXPECT_EQ(ref.getByteLength(), 8);

    // An unlikely start value shows that a missing member leaves the out parameter alone instead
    // of zeroing it.
    std::int32_t out = -7;
    EXPECT_FALSE(ref.getByteStride(out));
    EXPECT_FALSE(ref.getByteOffset(out));
    EXPECT_FALSE(ref.getTarget(out));
    EXPECT_EQ(out, -7);

    ref.setByteStride(12).setTarget(34963).setByteOffset(4).setBuffer(2).setByteLength(16);
    EXPECT_TRUE(ref.getByteStride(out));
    EXPECT_EQ(out, 12);
    EXPECT_TRUE(ref.getTarget(out));
    EXPECT_EQ(out, 34963);
    // The JSON library sorts object keys, so the order of the setter calls does not show here.
    EXPECT_EQ(view.json()->dump(), R"({"buffer":2,"byteLength":16,"byteOffset":4,"byteStride":12,"target":34963})");
}

TEST(JsonRef, SetMember) {
    nlohmann::json object = nlohmann::json::object();
    JsonRef ref(&object);
    ref.setMember("name", "Floor_material").setMember("name", std::string("Floor_node"));
    ref.setMember("extensions", nlohmann::json{{"KHR_materials_unlit", nlohmann::json::object()}});
    EXPECT_EQ(object.dump(), R"({"extensions":{"KHR_materials_unlit":{}},"name":"Floor_node"})");
}

// Values that are not 32-bit integers are the JSON library's type error, and reading never adds a member.
TEST(JsonRef, BadMembersAreTypeErrors) {
    nlohmann::json object = {
        {"byteOffset", 1.5}, {"byteStride", "12"}, {"target", std::int64_t(1) << 40}, {"buffer", nullptr}};
    const std::string before = object.dump();
    JsonRef ref(&object);
    std::int32_t out = 0;
    EXPECT_THROW(ref.getByteOffset(out), nlohmann::json::type_error);
    EXPECT_THROW(ref.getByteStride(out), nlohmann::json::type_error);
    EXPECT_THROW(ref.getTarget(out), nlohmann::json::type_error);
    EXPECT_THROW(ref.getBuffer(), nlohmann::json::type_error);
    EXPECT_THROW(ref.getByteLength(), nlohmann::json::type_error); // absent
    EXPECT_EQ(object.dump(), before);

    // The handle points at the object, so it sees the new contents without being made again.
    object = {{"byteOffset", -2147483648LL}, {"byteStride", 2147483647}};
    EXPECT_TRUE(ref.getByteOffset(out));
    EXPECT_EQ(out, -2147483647 - 1);
    EXPECT_TRUE(ref.getByteStride(out));
    EXPECT_EQ(out, 2147483647);
    // One past the largest 32-bit value must throw, not wrap to a negative number.
    object["byteStride"] = 2147483648ULL;
    EXPECT_THROW(ref.getByteStride(out), nlohmann::json::type_error);
}
