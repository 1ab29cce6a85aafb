// The pieces of the Assimp conversion that stand alone: DXF header extents, packed tangent frames and the names
// and code of generated materials.
#include "Tulm/Resource/AssimpSceneConverter.h"

#include <math/quat.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

using Tulm::AssimpSceneConverter;
using filament::math::float3;
using filament::math::short4;

namespace {

// The normal a packed frame stands for: its quaternion turns +z onto it.
float3 normalOf(const short4& q) {
    const float x = q.x / 32767.0f, y = q.y / 32767.0f, z = q.z / 32767.0f, w = q.w / 32767.0f;
    return {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
}

std::string header(const std::string& body, int linesBefore = 0) {
    std::string text;
    for (int i = 0; i < linesBefore; ++i) {
        text += "999\ncomment\n";
    }
    return text + "  0\nSECTION\n  2\nHEADER\n" + body + "  0\nENDSEC\n";
}

} // namespace

TEST(AssimpSceneConverter, ReadsDxfExtentsFromTheHeader) {
    const std::string both = "  9\n$EXTMIN\n 10\n-600.0\n 20\n-420.0\n 30\n0.0\n  9\n$EXTMAX\n 10\n600.0\n 20\n0.0\n"
                             " 30\n116.0\n  9\n$LIMMIN\n";
    struct Case {
        const char* name;
        std::string text;
        bool found;
    };
    const Case cases[] = {
        {"both corners", header(both), true},
        // Only x and y: the third read meets the next variable's name and fails.
        {"no z", header("  9\n$EXTMIN\n10\n0.0\n20\n0.0\n9\n$EXTMAX\n10\n1000.0\n20\n1000.0\n9\n"), false},
        {"only the minimum", header("  9\n$EXTMIN\n 10\n1\n 20\n2\n 30\n3\n  9\n$LIMMIN\n"), false},
        {"past the first 64 lines", header(both, 40), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        double lo[3] = {7, 7, 7}, hi[3] = {7, 7, 7};
        EXPECT_EQ(AssimpSceneConverter::readDxfExtents(in, lo, hi), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(lo[0], -600.0);
            EXPECT_EQ(lo[1], -420.0);
            EXPECT_EQ(lo[2], 0.0);
            EXPECT_EQ(hi[0], 600.0);
            EXPECT_EQ(hi[1], 0.0);
            EXPECT_EQ(hi[2], 116.0);
        }
    }
}

TEST(AssimpSceneConverter, TangentFramesHoldTheNormalForEveryDirection) {
    const float3 normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
                              {0.6f, 0.8f, 0}, {0.99999f, 0.0044f, 0}, {-0.48f, 0.6f, 0.64f}};
    for (const float3& n : normals) {
        const short4 q = AssimpSceneConverter::tangentFrame(&n, nullptr, nullptr);
        const float3 back = normalOf(q);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back[i], n[i], 2e-3f) << "normal " << n.x << " " << n.y << " " << n.z;
        }
        EXPECT_NE(q.w, 0);
    }
    // A NaN normal (Assimp's mark of a degenerate face) packs as a valid frame instead of undefined shorts.
    const float3 broken(NAN, NAN, NAN);
    const short4 q = AssimpSceneConverter::tangentFrame(&broken, nullptr, nullptr);
    EXPECT_EQ(std::abs(int(q.w)), 32767);
    EXPECT_EQ(AssimpSceneConverter::tangentFrame(nullptr, nullptr, nullptr), short4(0, 0, 0, -32767));
}

TEST(AssimpSceneConverter, TangentFramesWithTangentsKeepTheirHandedness) {
    const float3 n(0, 0, 1), t(1, 0, 0);
    const float3 right = cross(n, t), left = -cross(n, t);
    const short4 a = AssimpSceneConverter::tangentFrame(&n, &t, &right);
    const short4 b = AssimpSceneConverter::tangentFrame(&n, &t, &left);
    EXPECT_EQ(a, -b);
    EXPECT_EQ(std::abs(int(a.w)), 32767);
}

TEST(AssimpSceneConverter, GeneratedMaterialNamesAndCode) {
    AssimpSceneConverter::MaterialConfig plain;
    EXPECT_EQ(AssimpSceneConverter::generatedMaterialName(plain), "::ai_gltf_2164663517247");
    AssimpSceneConverter::MaterialConfig other = plain;
    other.doubleSided = 1;
    EXPECT_NE(AssimpSceneConverter::generatedMaterialName(other), "::ai_gltf_2164663517247");

    const std::string lit = AssimpSceneConverter::generatedShaderText(plain);
    EXPECT_EQ(lit.rfind("\n\t\tvoid material(inout MaterialInputs material) {\n\tfloat2 normalUV             = "
                        "getUV0() ;\n",
                        0),
              0u);
    EXPECT_NE(lit.find("material.normal.y =-material.normal.y;"), std::string::npos);
    EXPECT_NE(lit.find("material.baseColor.rgb *= material.baseColor.a;"), std::string::npos);
    EXPECT_EQ(lit.substr(lit.size() - 2), "}\n");

    AssimpSceneConverter::MaterialConfig unlit = plain;
    unlit.unlit = 1;
    unlit.alphaMode = 0;
    unlit.aoUV = 1;
    const std::string text = AssimpSceneConverter::generatedShaderText(unlit);
    EXPECT_EQ(text.find("material.normal"), std::string::npos);
    EXPECT_EQ(text.find("metallicRoughness"), text.find("metallicRoughnessUV"));
    EXPECT_EQ(text.find("baseColor.rgb *="), std::string::npos);
    EXPECT_NE(text.find("float2 aoUV                 = getUV1() ;\n"), std::string::npos);
}
