/*
 * Checks that a component behaves as a plain value around the JSON it holds, whether taken over,
 * copied, moved from or assigned again.
 */
#include "gltf-converter/Base.h"

#include "gltf-converter/Node.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using GltfComponent::Node;

TEST(Base, ComponentsAreValues) {
    Node empty;
    EXPECT_TRUE(empty.json()->is_null());

    nlohmann::json value = {{"mesh", 3}};
    Node taken(std::move(value));
    EXPECT_TRUE(value.is_null()); // taken over
    EXPECT_EQ(taken.json()->dump(), R"({"mesh":3})");

    // The copy owns its JSON: the name added to it must not show up in taken.
    Node copy = taken;
    copy.json().setMember("name", "a");
    EXPECT_EQ(taken.json()->dump(), R"({"mesh":3})");
    EXPECT_EQ(copy.json()->dump(), R"({"mesh":3,"name":"a"})");

    Node moved = std::move(copy);
    EXPECT_TRUE(copy.json()->is_null());
    EXPECT_EQ(moved.json()->dump(), R"({"mesh":3,"name":"a"})");

    copy = moved; // a moved-from component takes a value again
    EXPECT_EQ(copy.json()->dump(), moved.json()->dump());
    moved = Node();
    EXPECT_TRUE(moved.json()->is_null());
}
