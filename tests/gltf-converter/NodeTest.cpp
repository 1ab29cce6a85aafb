/*
 * Checks the node builder's rules for matrices, separate transforms, skins and weights, then the
 * JSON it writes. A matrix must have 16 values, non-zero perpendicular columns and a last row of
 * zeros, and it excludes translation, rotation and scale. Validation is not read-only: it brings a
 * matrix of the wrong length to 16 values inside the builder.
 */
#include "gltf-converter/Node.h"

#include "BuildFailure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>

using GltfComponent::Node;
using GltfTest::buildFailure;
using GltfTest::errorList;

using Builder = Node::NodeBuilder;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Matrices are stored column by column: the translation is at 12 to 14, and the last row is at 3,
// 7, 11 and 15.
const std::vector<float> Identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Takes the matrix by value, so the shared Identity stays unchanged. The index must be within the
// matrix, as it is not checked.
std::vector<float> withAt(std::vector<float> m, int i, float v) {
    m[i] = v;
    return m;
}

} // namespace

TEST(NodeBuilder, RulesAndTheirTexts) {
    struct Case {
        const char* what;
        std::function<Builder()> make;
        std::vector<std::string> errors;
    };
    // A matrix without values is filled up to 16 zeros, so it also breaks the three column rules.
    // A NaN in a column makes the dot products NaN, which fails the orthogonality rule, while one
    // in the translation breaks finiteness alone. The 1e-9 entry gives a dot product of 1e-9,
    // which is within the tolerance.
    const Case cases[] = {
        {"empty", [] { return Builder(); }, {}},
        {"identity", [] { return Builder().setMatrix(Identity); }, {}},
        {"scale and translation folded in",
         [] {
             // The columns (2, 0, 0), (0, 3, 0) and (0, 0, 4) differ in length but are
             // perpendicular, so uneven scaling is no shear. The 5, 6, 7 of the translation take
             // no part in that rule.
             return Builder().setMatrix({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1});
         },
         {}},
        {"rotation about z with a scale",
         [] {
             // The first two columns, (0, 2, 0) and (-2, 0, 0), have a dot product of 0.
             return Builder().setMatrix({0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
         },
         {}},
        {"shear",
         [] {
             // The columns (1, 1, 0) and (1, 0, 0) have a dot product of 1, far outside the
             // tolerance.
             return Builder().setMatrix({1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
         },
         {"Matrix is not orthogonal. Shearing is not allowed in gltf"}},
        {"12 values, filled up with zeros",
         [] {
             // The four missing values become zeros, including m15. As m15 is not tested, the
             // length is the single error.
             return Builder().setMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
         },
         {"Matrix should be 16 floats"}},
        {"20 values, cut back",
         [] { return Builder().setMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 9, 9, 9, 9}); },
         {"Matrix should be 16 floats"}},
        {"no values: every column zero",
         [] { return Builder().setMatrix({}); },
         {"Matrix should be 16 floats", "First column is zero", "Second column is zero", "Third column is zero"}},
        {"last row",
         [] { return Builder().setMatrix(withAt(Identity, 7, 0.5f)); },
         {"Matrix's last row should be 0 0 0 1"}},
        {"m15 is not tested", [] { return Builder().setMatrix(withAt(Identity, 15, 0)); }, {}},
        {"tolerance is absolute", [] { return Builder().setMatrix(withAt(Identity, 4, 1e-9f)); }, {}},
        {"second column zero", [] { return Builder().setMatrix(withAt(Identity, 5, 0)); }, {"Second column is zero"}},
        {"NaN in the last row",
         [] { return Builder().setMatrix(withAt(Identity, 11, NaN)); },
         {"Matrix's last row should be 0 0 0 1", "Value of matrix is not finite"}},
        {"NaN in a column",
         [] { return Builder().setMatrix(withAt(Identity, 0, NaN)); },
         {"Matrix is not orthogonal. Shearing is not allowed in gltf", "Value of matrix is not finite"}},
        {"NaN in the translation column",
         [] { return Builder().setMatrix(withAt(Identity, 13, NaN)); },
         {"Value of matrix is not finite"}},
        {"rotation and translation",
         [] {
             return Builder().setRotation({0, 0, 0, 1}).setTranslation({1, 2, 3});
         },
         {}},
        {"rotation of 3",
         [] {
             return Builder().setRotation({0, 0, 0});
         },
         {"Rotation should be 4 floats"}},
        {"translation of 2, scale of 4",
         [] {
             return Builder().setTranslation({1, 2}).setScale({1, 1, 1, 1});
         },
         {"Translation should be 3 floats", "Scale should be 3 floats"}},
        {"matrix and translation",
         [] {
             return Builder().setMatrix(Identity).setTranslation({1, 2, 3});
         },
         {"Matrix and translation cannot be both set"}},
        {"matrix with all three, in order",
         [] {
             // The conflicts are reported as scale, rotation, translation, whatever the order of
             // the setter calls. Even values that change nothing count as set.
             return Builder()
                 .setTranslation({0, 0, 0})
                 .setRotation({0, 0, 0, 1})
                 .setScale({1, 1, 1})
                 .setMatrix(Identity);
         },
         {"Matrix and scale cannot be both set", "Matrix and rotation cannot be both set",
          "Matrix and translation cannot be both set"}},
        {"skin without mesh", [] { return Builder().setSkin(0); }, {"Mesh should be set when skin is set"}},
        {"weights without mesh",
         [] { return Builder().setWeights({0.5f}); },
         {"Mesh should be set when weights is set"}},
        {"skin and weights with mesh", [] { return Builder().setSkin(0).setWeights({0.5f}).setMesh(1); }, {}},
        {"infinite scale, NaN weight",
         [] {
             // The mesh is set so that the weights rule is met and just the finiteness errors
             // remain.
             return Builder().setScale({1, std::numeric_limits<float>::infinity(), 1}).setWeights({NaN}).setMesh(0);
         },
         {"Value of scale is not finite", "Value of weights is not finite"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string expected = "built";
        if (!c.errors.empty()) {
            expected = "NodeBuilder failed build: List of errors: \n";
            for (const std::string& e : c.errors) {
                expected += "\t" + e + "\n";
            }
        }
        EXPECT_EQ(buildFailure(c.make()), expected);
    }
}

// The columns are not normalised: two tiny columns 60 degrees apart pass, the same shape at a larger size fails.
TEST(NodeBuilder, OrthogonalityToleranceIsAbsolute) {
    // The first two columns are (a, a, 0) and (a, 0, a), with dot product a * a, and the third is
    // perpendicular to both. For a = 1e-5 that is 1e-10, which passes; for 1e-2 it is 1e-4, which
    // fails, although the angle is the same.
    auto skewed = [](float a) { return Builder().setMatrix({a, a, 0, 0, a, 0, a, 0, 1, -1, -1, 0, 0, 0, 0, 1}); };
    EXPECT_EQ(buildFailure(skewed(1e-5f)), "built");
    EXPECT_EQ(buildFailure(skewed(1e-2f)),
              errorList("NodeBuilder", {"Matrix is not orthogonal. Shearing is not allowed in gltf"}));
}

TEST(NodeBuilder, ValidationRepairsTheMatrix) {
    Builder b;
    b.setMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    // This call reports the wrong length and also fills the matrix up, so a second call on the
    // same builder gives a different answer.
    EXPECT_FALSE(b.validate(true));
    const Node node = b.build(false);
    EXPECT_EQ(node.json()["matrix"].size(), 16u);
    // The added values are plain zeros, so the last entry is 0.0 and not the 1.0 of an identity
    // matrix.
    EXPECT_EQ(node.json()["matrix"].dump(), "[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,0.0]");
    // Repaired, it now passes: the added values take part in no rule.
    EXPECT_TRUE(b.validate(true));
}

TEST(NodeBuilder, Members) {
    EXPECT_EQ(Builder().setMesh(3).build().json()->dump(), R"({"mesh":3})");
    const Node node = Builder()
                          .setWeights({0.5f})
                          .setMesh(0)
                          .setSkin(2)
                          .setChildren({4, 5})
                          .setCamera(1)
                          .setTranslation({1, 2, 3})
                          .setScale({2, 2, 2})
                          .setRotation({0, 0, 0, 1})
                          .build(true);
    // Children, camera, mesh and skin are written as integers, the transforms and weights as
    // floating-point numbers, and the keys are sorted regardless of the setter order.
    EXPECT_EQ(node.json().dump(), R"({"camera":1,"children":[4,5],"mesh":0,"rotation":[0.0,0.0,0.0,1.0],)"
                                  R"("scale":[2.0,2.0,2.0],"skin":2,"translation":[1.0,2.0,3.0],"weights":[0.5]})");
    // An identity matrix is written out in full, not dropped for having no effect.
    EXPECT_EQ(Builder().setMatrix(Identity).build().json()->at("matrix").size(), 16u);
}
