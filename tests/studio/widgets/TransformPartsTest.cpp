/*
 * Checks the conversion between a 4x4 matrix and its translation, rotation, scale and Euler
 * angles, with glm as the reference. Test matrices are built by compose, copied to filament's type
 * by toFilament and split by fromMatrix; toMatrix then has to rebuild them. Rotations are compared
 * without regard to the quaternion's sign, since q and -q turn the same way. Further tests pin
 * down what happens with mirrored and degenerate matrices, tiny scales and quaternions that are
 * not of unit length.
 */
#include "studio/widgets/TransformParts.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/matrix_decompose.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using Tulm::Studio::IntegrationUI::TransformParts;
using filament::math::mat4;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Both libraries index the column first, so elements are copied one to one; swapping the indices
// would transpose the matrix.
mat4 toFilament(const glm::dmat4& m) {
    mat4 out;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[c][r] = m[c][r];
        }
    }
    return out;
}

// Multiplies as translation * rotation * scale, so a point is scaled first, then turned, then
// moved. Another order would let the scale stretch the translation.
glm::dmat4 compose(glm::dvec3 t, double degrees, glm::dvec3 axis, glm::dvec3 s) {
    glm::dmat4 m = glm::translate(glm::dmat4(1.0), t);
    m = glm::rotate(m, degrees * kPi / 180.0, axis);
    return glm::scale(m, s);
}

// The same rotation whichever sign the quaternion carries.
void expectSameRotation(const double (&q)[4], const glm::dquat& oracle, const std::string& what) {
    // For unit quaternions the dot product is 1 when they are equal and -1 when they are opposite,
    // and both are the same rotation. The stored order is x, y, z, w.
    const double dot = q[0] * oracle.x + q[1] * oracle.y + q[2] * oracle.z + q[3] * oracle.w;
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-9) << what;
}

} // namespace

// glm's decompose is the same unmatrix method: scale, rotation and translation agree with it, mirrors included.
TEST(TransformParts, DecomposeAgreesWithGlm) {
    struct Case {
        const char* name;
        glm::dmat4 matrix;
    };
    const Case cases[] = {
        {"identity", glm::dmat4(1.0)},
        {"moved, turned about y, scaled", compose({1, 2, 3}, 30, {0, 1, 0}, {2, 3, 4})},
        {"turned about a skew axis", compose({-5, 0.5, 8}, 125, glm::normalize(glm::dvec3(1, 2, -3)), {1, 1, 1})},
        {"half turn about x (negative trace)", compose({0, 0, 0}, 180, {1, 0, 0}, {0.5, 0.5, 0.5})},
        {"mirrored in x", compose({4, 0, 0}, 40, {0, 0, 1}, {-1, 2, 3})},
        {"homogeneous w of 2", compose({1, 1, 1}, 60, {0, 1, 0}, {2, 2, 2}) * 2.0},
    };
    for (const Case& c : cases) {
        TransformParts parts;
        TransformParts::fromMatrix(parts, toFilament(c.matrix));
        glm::dvec3 scale, translation, skew;
        glm::dvec4 perspective;
        glm::dquat rotation;
        ASSERT_TRUE(glm::decompose(c.matrix, scale, rotation, translation, skew, perspective)) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(parts.translation[i], translation[i], 1e-9) << c.name;
            EXPECT_NEAR(parts.scale[i], scale[i], 1e-9) << c.name;
        }
        expectSameRotation(parts.rotation, rotation, c.name);
        // And composing the parts gives the matrix back (divided by its w).
        const mat4 back = TransformParts::toMatrix(parts);
        for (int col = 0; col < 4; ++col) {
            for (int row = 0; row < 4; ++row) {
                // The division matters for the last case: all its elements were doubled, w
                // included, while the rebuilt matrix has a w of 1.
                EXPECT_NEAR(back[col][row], c.matrix[col][row] / c.matrix[3][3], 1e-9) << c.name;
            }
        }
    }
}

TEST(TransformParts, MirrorGivesNegativeScales) {
    TransformParts parts;
    // The determinant is -24, so the axes are left-handed and no rotation alone can describe them.
    TransformParts::fromMatrix(parts, toFilament(glm::scale(glm::dmat4(1.0), glm::dvec3(-2, 3, 4))));
    // Flipping one axis is folded into all three scales and a half turn about x.
    EXPECT_NEAR(parts.scale[0], -2.0, 1e-12);
    // The half turn about x negates y and z, so -3 and -4 come out as 3 and 4 again in the rebuilt
    // matrix below.
    EXPECT_NEAR(parts.scale[1], -3.0, 1e-12);
    EXPECT_NEAR(parts.scale[2], -4.0, 1e-12);
    // The quaternion is (1, 0, 0, 0) or its negative, hence the absolute value.
    EXPECT_NEAR(std::fabs(parts.rotation[0]), 1.0, 1e-12);
    const mat4 back = TransformParts::toMatrix(parts);
    EXPECT_NEAR(back[0][0], -2.0, 1e-12);
    EXPECT_NEAR(back[1][1], 3.0, 1e-12);
    EXPECT_NEAR(back[2][2], 4.0, 1e-12);
}

TEST(TransformParts, EulerAnglesInDegrees) {
    struct Case {
        double degrees;
        glm::dvec3 axis;
        double x, y, z;
    };
    // Each matrix turns about a single axis, so the other two angles must be zero and a mixed-up
    // axis or sign shows at once.
    const Case cases[] = {
        {90, {0, 1, 0}, 0, 90, 0},   {-90, {0, 1, 0}, 0, -90, 0}, {90, {1, 0, 0}, 90, 0, 0},
        {-45, {0, 0, 1}, 0, 0, -45}, {30, {0, 1, 0}, 0, 30, 0},   {170, {1, 0, 0}, 170, 0, 0},
    };
    for (const Case& c : cases) {
        TransformParts parts;
        TransformParts::fromMatrix(parts, toFilament(compose({0, 0, 0}, c.degrees, c.axis, {1, 1, 1})));
        EXPECT_NEAR(parts.euler[0], c.x, 1e-6) << c.degrees;
        EXPECT_NEAR(parts.euler[1], c.y, 1e-6) << c.degrees;
        EXPECT_NEAR(parts.euler[2], c.z, 1e-6) << c.degrees;
    }
}

TEST(TransformParts, DegenerateMatricesLeaveThePartsAsTheyWere) {
    glm::dmat4 noW(1.0);
    // Elements are divided by w, which is impossible when it is zero.
    noW[3][3] = 0.0;
    // A y scale of zero flattens the space: the determinant is 0 and the y axis has no direction
    // left to recover.
    const glm::dmat4 flat = glm::scale(glm::dmat4(1.0), glm::dvec3(1, 0, 1));
    for (const glm::dmat4& m : {noW, flat}) {
        TransformParts parts;
        // These marks differ from what either matrix would give, so they would reveal parts
        // written before the matrix was rejected.
        parts.translation[0] = 7.0;
        parts.scale[1] = 5.0;
        TransformParts::fromMatrix(parts, toFilament(m));
        EXPECT_EQ(parts.translation[0], 7.0);
        EXPECT_EQ(parts.scale[1], 5.0);
        EXPECT_EQ(parts.rotation[3], 1.0);
    }
}

TEST(TransformParts, ComposeFloorsTinyScalesAndTakesAnUnnormalisedQuaternion) {
    TransformParts parts;
    parts.scale[0] = 0.0;
    // The floor also catches negative values: -1e-9 becomes +1e-6, losing its sign. The corrected
    // scale is written back into parts, not just used for the matrix.
    parts.scale[1] = -1e-9;
    parts.scale[2] = 2.0;
    parts.translation[2] = -3.0;
    // A quarter turn about y, twice the unit length.
    parts.rotation[1] = 2.0 * std::sin(kPi / 4);
    // The length is 2 * sqrt(sin² + cos²) = 2, so toMatrix has to normalise it to match the plain
    // 90 degree turn of the oracle.
    parts.rotation[3] = 2.0 * std::cos(kPi / 4);
    const mat4 m = TransformParts::toMatrix(parts);
    EXPECT_EQ(parts.scale[0], 1e-6);
    EXPECT_EQ(parts.scale[1], 1e-6);
    EXPECT_EQ(parts.scale[2], 2.0);
    const glm::dmat4 oracle = compose({0, 0, -3}, 90, {0, 1, 0}, {1e-6, 1e-6, 2.0});
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(m[col][row], oracle[col][row], 1e-12) << col << "," << row;
        }
    }

    TransformParts zero;
    // A quaternion of zero length cannot be normalised; the result must be no rotation, not NaN.
    zero.rotation[3] = 0.0;
    const mat4 identity = TransformParts::toMatrix(zero);
    EXPECT_EQ(identity[0][0], 1.0);
    EXPECT_EQ(identity[1][1], 1.0);
    EXPECT_EQ(identity[0][1], 0.0);
}
