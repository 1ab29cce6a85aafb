/*
 * Pins down the accessor builder: the JSON it writes, the rules a checked build applies and the
 * text it fails with. Most cases start from vec3(), which passes the rules as it stands, change a
 * field or two and compare the outcome exactly. buildFailure runs the checked build and turns its
 * exception into a string, so success and failure are compared the same way. The other tests call
 * validate and build directly to show what a builder keeps between calls.
 */
#include "gltf-converter/Accessor.h"

#include "BuildFailure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>

using GltfComponent::Accessor;
using GltfTest::buildFailure;
using GltfTest::errorList;

namespace {

using Builder = Accessor::AccessorBuilder;

// The four required fields of a float VEC3 accessor.
Builder vec3() {
    Builder b;
    // Type is an index, 2 meaning VEC3, so max and min hold three values when given.
    b.setBufferView(2).setComponentType(5126).setCount(4).setType(2);
    return b;
}

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

} // namespace

TEST(AccessorBuilder, WritesMembersInKeyOrder) {
    // Byte offset and normalized are not set here and still appear, as 0 and false.
    const Accessor accessor = vec3().setMax({1, 2, 3}).setMin({-1, -2, -3}).build(true);
    EXPECT_EQ(accessor.json().dump(),
              R"({"bufferView":2,"byteOffset":0,"componentType":5126,"count":4,)"
              R"("max":[1.0,2.0,3.0],"min":[-1.0,-2.0,-3.0],"normalized":false,"type":"VEC3"})");
    EXPECT_EQ(accessor.typeCode(), GltfComponent::ComponentType::Accessor);

    // Floats are widened, not rounded to a shorter decimal.
    const Accessor scalar =
        Builder().setBufferView(0).setComponentType(5123).setCount(1).setType(0).setMax({0.1f}).setMin({0.1f}).build(
            true);
    EXPECT_EQ(scalar.json()["max"].dump(), "[0.10000000149011612]");
}

TEST(AccessorBuilder, RulesAndTheirTexts) {
    // Each builder is made inside the loop, after the trace is set, and the full text is compared,
    // so an extra, missing or reordered message fails the case.
    struct Case {
        const char* what;
        std::function<Builder()> make;
        std::vector<std::string> errors; // empty: builds
    };
    const Case cases[] = {
        {"count never set",
         [] { return Builder().setBufferView(0).setComponentType(5126).setType(0); },
         {"Some Required Elements not filled"}},
        {"nothing set", [] { return Builder(); }, {"Some Required Elements not filled"}},
        {"count 0", [] { return vec3().setCount(0); }, {"Count is 0"}},
        {"count -3", [] { return vec3().setCount(-3); }, {"Count is -3"}},
        {"buffer view -1", [] { return vec3().setBufferView(-1); }, {"Buffer view is -1"}},
        {"max of 2 for VEC3, no min",
         [] {
             // A non-empty max has both arrays measured, so the absent min is reported too, as 0
             // against 3.
             return vec3().setMax({1, 2});
         },
         {"Max array.size() is 2, when it should be 3", "Min array.size() is 0, when it should be 3"}},
        {"max right, min short",
         [] {
             return vec3().setMax({1, 2, 3}).setMin({1});
         },
         {"Min array.size() is 1, when it should be 3"}},
        {"min of 5 alone",
         [] {
             // With max empty only min is measured: five values against the one of a SCALAR.
             return vec3().setType(0).setMin({1, 2, 3, 4, 5});
         },
         {"Min array.size() is 5, when it should be 1"}},
        {"min of N alone",
         [] {
             // The reverse of max alone: a min of the right length needs no max.
             return vec3().setMin({1, 2, 3});
         },
         {}},
        {"MAT4 with 16 values",
         [] { return vec3().setType(6).setMax(std::vector<float>(16, 1)).setMin(std::vector<float>(16, 0)); },
         {}},
        {"MAT3 with 16 values",
         [] { return vec3().setType(5).setMax(std::vector<float>(16, 1)).setMin(std::vector<float>(16, 0)); },
         {"Max array.size() is 16, when it should be 9", "Min array.size() is 16, when it should be 9"}},
        {"element type 9 takes one value", [] { return vec3().setType(9).setMax({1}).setMin({0}); }, {}},
        {"element type -1 takes one value",
         [] {
             // A type outside 0 to 6 counts as one value, so three in max fail and one in min
             // passes.
             return vec3().setType(-1).setMax({1, 2, 3}).setMin({0});
         },
         {"Max array.size() is 3, when it should be 1"}},
        {"normalized float",
         [] { return vec3().setNormalized(true); },
         {"Component Type Float is not allowed when normalized"}},
        {"normalized unsigned int",
         [] { return vec3().setComponentType(5125).setNormalized(true); },
         {"Component Type UNSIGNED_INT is not allowed when normalized"}},
        {"normalized unsigned byte", [] { return vec3().setComponentType(5121).setNormalized(true); }, {}},
        {"normalized unsigned short", [] { return vec3().setComponentType(5123).setNormalized(true); }, {}},
        {"float, not normalized", [] { return vec3().setNormalized(false); }, {}},
        {"NaN in max",
         [] {
             return vec3().setMax({1, NaN, 3}).setMin({0, 0, 0});
         },
         {"Value of max is not finite"}},
        {"infinity in min",
         [] {
             return vec3().setMax({1, 2, 3}).setMin({-Inf, 0, 0});
         },
         {"Value of min is not finite"}},
        {"every rule broken, in rule order",
         [] {
             // Type is left out, which breaks the required rule and also makes the expected length
             // 1, as for a SCALAR; max has one value, so only min is reported. The messages follow
             // the order of the rules, not that of the setters.
             return Builder().setBufferView(-5).setCount(0).setMax({NaN}).setComponentType(5126).setNormalized(true);
         },
         {"Some Required Elements not filled", "Min array.size() is 0, when it should be 1", "Buffer view is -5",
          "Count is 0", "Component Type Float is not allowed when normalized", "Value of max is not finite"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.errors.empty()) {
            EXPECT_EQ(buildFailure(c.make()), "built");
        } else {
            std::string expected = "AccessorBuilder failed build: List of errors: \n";
            for (const std::string& e : c.errors) {
                expected += "\t" + e + "\n";
            }
            EXPECT_EQ(buildFailure(c.make()), expected);
        }
    }
}

TEST(AccessorBuilder, ElementTypeNames) {
    const char* names[] = {"SCALAR", "VEC2", "VEC3", "VEC4", "MAT2", "MAT3", "MAT4", "", ""};
    // Paired with names by position. The last two, 7 and 9, lie past the named types, and a
    // checked build still accepts them.
    const int types[] = {0, 1, 2, 3, 4, 5, 6, 7, 9};
    for (int i = 0; i < 9; ++i) {
        const Accessor accessor = vec3().setType(types[i]).build(true);
        EXPECT_EQ(accessor.json()["type"], names[i]);
    }
}

TEST(AccessorBuilder, ValidationKeepsTheTextAndRestarts) {
    Builder b = vec3().setCount(0);
    // Without messages the verdict is the same, but a fixed notice takes the place of the list.
    EXPECT_FALSE(b.validate(false));
    EXPECT_EQ(b.errorText(), "AccessorBuilder failed build: Writing Error Messages is Disabled.");
    EXPECT_FALSE(b.validate(true));
    EXPECT_EQ(b.errorText(), errorList("AccessorBuilder", {"Count is 0"}));
    EXPECT_FALSE(b.validate(true)); // starts again, so the line is not doubled
    EXPECT_EQ(b.errorText(), errorList("AccessorBuilder", {"Count is 0"}));

    // A failed build keeps the fields and the text; a copy carries both, and a fixed count passes.
    EXPECT_THROW(b.build(true), GltfComponent::GltfComponentBuildFailure);
    Builder copy = b;
    EXPECT_EQ(copy.errorText(), b.errorText());
    EXPECT_TRUE(copy.setCount(4).validate(true));
    // A pass leaves the heading with no lines below it, so the return value, not the text, tells
    // success from failure.
    EXPECT_EQ(copy.errorText(), "AccessorBuilder failed build: List of errors: \n");
    const Accessor built = copy.build(true);
    EXPECT_EQ(built.json()["count"], 4);
}

TEST(AccessorBuilder, UncheckedBuildWritesWhatItHolds) {
    // build(false) applies no rule: the negative count and two max values for a SCALAR go straight
    // out. Unset numbers come out as 0 and the unset type as SCALAR, while the empty min is left
    // out.
    const Accessor accessor = Builder().setCount(-3).setMax({1, 2}).setNormalized(true).build(false);
    EXPECT_EQ(accessor.json().dump(), R"({"bufferView":0,"byteOffset":0,"componentType":0,"count":-3,"max":[1.0,2.0],)"
                                      R"("normalized":true,"type":"SCALAR"})");
}
