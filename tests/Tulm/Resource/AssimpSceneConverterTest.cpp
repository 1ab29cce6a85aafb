// The pieces of the Assimp conversion that stand alone: DXF header extents, packed tangent frames and the names
// and code of generated materials.
#include "Tulm/Resource/AssimpSceneConverter.h"

#include <assimp/material.h>
#include <math/quat.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

using filament::math::float3;
using filament::math::short4;
using Tulm::AssimpSceneConverter;

namespace {

// The normal a packed frame stands for: its quaternion turns +z onto it.
float3 normalOf(const short4& q) {
    // Undoes the packing of [-1, 1] into 16 bits, where 32767 stands for 1.
    const float x = q.x / 32767.0f, y = q.y / 32767.0f, z = q.z / 32767.0f, w = q.w / 32767.0f;
    // This is the quaternion's rotation applied to (0, 0, 1). Each product pairs two components,
    // so q and -q give the same normal and the sign of w is free to carry the handedness.
    return {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
}

std::string header(const std::string& body, int linesBefore = 0) {
    std::string text;
    // Each round adds a DXF comment pair of two lines, so linesBefore = 40 puts 80 lines ahead of
    // the header section.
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
        // A corner that is reported as found but not written keeps its 7s and fails the checks
        // below.
        double lo[3] = {7, 7, 7}, hi[3] = {7, 7, 7};
        EXPECT_EQ(AssimpSceneConverter::readDxfExtents(in, lo, hi), c.found) << c.name;
        // These are the numbers of `both`; another case expected to succeed needs expectations of
        // its own.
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
    const float3 normals[] = {{1, 0, 0},
                              {-1, 0, 0},
                              {0, 1, 0},
                              {0, -1, 0},
                              {0, 0, 1},
                              {0, 0, -1},
                              {0.6f, 0.8f, 0},
                              {0.99999f, 0.0044f, 0},
                              {-0.48f, 0.6f, 0.64f}};
    for (const float3& n : normals) {
        // With no tangents given, only the normal is fixed, so the test turns the frame back into
        // a normal and does not compare quaternions.
        const short4 q = AssimpSceneConverter::tangentFrame(&n, nullptr, nullptr);
        const float3 back = normalOf(q);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back[i], n[i], 2e-3f) << "normal " << n.x << " " << n.y << " " << n.z;
        }
        // The sign of w carries the handedness, which a w of 0 would lose. Turning +z onto (0, 0,
        // -1) is a half turn, whose exact quaternion has w = 0.
        EXPECT_NE(q.w, 0);
    }
    // A NaN normal (Assimp's mark of a degenerate face) packs as a valid frame instead of undefined shorts.
    const float3 broken(NAN, NAN, NAN);
    const short4 q = AssimpSceneConverter::tangentFrame(&broken, nullptr, nullptr);
    // A unit quaternion with w at full scale has no x, y or z part: the frame is the identity up
    // to sign.
    EXPECT_EQ(std::abs(int(q.w)), 32767);
    // Without a normal the result is again the identity, with a negative w; normalOf() would read
    // it as +z.
    EXPECT_EQ(AssimpSceneConverter::tangentFrame(nullptr, nullptr, nullptr), short4(0, 0, 0, -32767));
}

TEST(AssimpSceneConverter, TangentFramesWithTangentsKeepTheirHandedness) {
    const float3 n(0, 0, 1), t(1, 0, 0);
    const float3 right = cross(n, t), left = -cross(n, t);
    const short4 a = AssimpSceneConverter::tangentFrame(&n, &t, &right);
    const short4 b = AssimpSceneConverter::tangentFrame(&n, &t, &left);
    // Both quaternions stand for the same rotation; only the sign tells the two bitangents, +y and
    // -y, apart. The test does not fix which sign belongs to which.
    EXPECT_EQ(a, -b);
    EXPECT_EQ(std::abs(int(a.w)), 32767);
}

TEST(AssimpSceneConverter, GeneratedMaterialNamesAndCode) {
    AssimpSceneConverter::MaterialConfig plain;
    // The literal pins both the default configuration and the way a name is made from it; a change
    // to either shows here.
    EXPECT_EQ(AssimpSceneConverter::generatedMaterialName(plain), "::ai_gltf_2164663517247");
    AssimpSceneConverter::MaterialConfig other = plain;
    other.doubleSided = 1;
    EXPECT_NE(AssimpSceneConverter::generatedMaterialName(other), "::ai_gltf_2164663517247");

    const std::string lit = AssimpSceneConverter::generatedShaderText(plain);
    // rfind() with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this, whitespace included.
    EXPECT_EQ(lit.rfind("\n\t\tvoid material(inout MaterialInputs material) {\n\tfloat2 normalUV             = "
                        "getUV0() ;\n",
                        0),
              0u);
    EXPECT_NE(lit.find("material.normal.y =-material.normal.y;"), std::string::npos);
    EXPECT_NE(lit.find("material.baseColor.rgb *= material.baseColor.a;"), std::string::npos);
    EXPECT_EQ(lit.substr(lit.size() - 2), "}\n");

    // Compared with the default, this configuration loses the normal code and the multiplication
    // by alpha, and reads the ao coordinates from the second UV set.
    AssimpSceneConverter::MaterialConfig unlit = plain;
    unlit.unlit = 1;
    unlit.alphaMode = 0;
    unlit.aoUV = 1;
    const std::string text = AssimpSceneConverter::generatedShaderText(unlit);
    EXPECT_EQ(text.find("material.normal"), std::string::npos);
    // The short name is the start of the long one, so equal positions mean that the first mention
    // is the UV variable or that neither occurs.
    EXPECT_EQ(text.find("metallicRoughness"), text.find("metallicRoughnessUV"));
    EXPECT_EQ(text.find("baseColor.rgb *="), std::string::npos);
    EXPECT_NE(text.find("float2 aoUV                 = getUV1() ;\n"), std::string::npos);
}

namespace {

// Stores raw bytes under a key with the buffer type. `size` is in bytes, and `type` is the texture
// type the property belongs to, 0 for keys that are not about a texture.
void addBuffer(aiMaterial& m, const char* key, const void* data, unsigned int size, unsigned int type = 0) {
    m.AddBinaryProperty(data, size, key, type, 0, aiPTI_Buffer);
}

} // namespace

TEST(AssimpSceneConverter, ReadsTheConfigurationOfGeneratedMaterials) {
    using Config = AssimpSceneConverter::MaterialConfig;
    // A null material is accepted and gives the default configuration, as the equal name shows.
    EXPECT_EQ(AssimpSceneConverter::generatedMaterialName(AssimpSceneConverter::readMaterialConfig(nullptr, false)),
              "::ai_gltf_2164663517247");
    {
        // Assimp's OBJ reader stores its shading mode as an integer: that does not make the material unlit.
        aiMaterial m;
        const int noShading = aiShadingMode_NoShading;
        m.AddProperty(&noShading, 1, "$mat.shadingm");
        EXPECT_EQ(AssimpSceneConverter::readMaterialConfig(&m, false).unlit, 0);
        EXPECT_EQ(AssimpSceneConverter::readMaterialConfig(&m, true).unlit, 1);
    }
    {
        aiMaterial m;
        const int32_t noShading = aiShadingMode_NoShading;
        // The same value as above, now typed as a buffer, which does count as unlit.
        addBuffer(m, "$mat.shadingm", &noShading, 4);
        EXPECT_EQ(AssimpSceneConverter::readMaterialConfig(&m, false).unlit, 1);
    }
    struct TwoSided {
        const char* name;
        aiPropertyTypeInfo type;
        double value;
        uint8_t expected;
    };
    // In these cases a value other than 0 counts as two-sided and the result is 0 or 1: 0.5 is not
    // truncated to 0, and 2.0 does not come out as 2.
    for (const TwoSided& t : {TwoSided{"float", aiPTI_Float, 0.5, 1}, TwoSided{"float 0", aiPTI_Float, 0.0, 0},
                              TwoSided{"double", aiPTI_Double, 2.0, 1}, TwoSided{"integer", aiPTI_Integer, 1, 1},
                              TwoSided{"buffer", aiPTI_Buffer, 1, 1}}) {
        aiMaterial m;
        if (t.type == aiPTI_Float) {
            const float f = float(t.value);
            m.AddBinaryProperty(&f, 4, "$mat.twosided", 0, 0, aiPTI_Float);
        } else if (t.type == aiPTI_Double) {
            m.AddBinaryProperty(&t.value, 8, "$mat.twosided", 0, 0, aiPTI_Double);
        } else {
            // The integer and buffer cases store the same four bytes; only the type tag differs.
            const int32_t i = int32_t(t.value);
            m.AddBinaryProperty(&i, 4, "$mat.twosided", 0, 0, t.type);
        }
        EXPECT_EQ(AssimpSceneConverter::readMaterialConfig(&m, false).doubleSided, t.expected) << t.name;
    }
    {
        // UV sets from buffer properties; a set the shaders do not have (5) falls back to 0, and the normal map
        // takes the height texture's set when it has none of its own.
        aiMaterial m;
        const uint8_t one = 1, five = 5;
        addBuffer(m, "$tex.uvwsrc", &one, 1, aiTextureType_DIFFUSE);
        addBuffer(m, "$tex.uvwsrc", &five, 1, aiTextureType_EMISSIVE);
        addBuffer(m, "$tex.uvwsrc", &one, 1, aiTextureType_HEIGHT);
        const int integerSet = 1;
        m.AddProperty(&integerSet, 1, "$tex.uvwsrc", aiTextureType_LIGHTMAP, 0);
        const Config c = AssimpSceneConverter::readMaterialConfig(&m, false);
        EXPECT_EQ(c.baseColorUV, 1);
        EXPECT_EQ(c.emissiveUV, 0);
        EXPECT_EQ(c.normalUV, 1);
        EXPECT_EQ(c.aoUV, 0) << "an integer property is not read";
        EXPECT_EQ(c.alphaMode, 2);
    }
}

TEST(AssimpSceneConverter, DefaultMaterialValuesFromTheClassicKeys) {
    struct Case {
        const char* name;
        aiColor3D diffuse;
        bool hasSpecular;
        aiColor3D specular;
        float shininess; // < 0: none
        float3 base;
        float metallic;
        float roughness;
    };
    // Grey specular over a non-black diffuse is ignored; otherwise a given specular becomes the
    // colour, with metallic 1. The roughness for shininess 98 is sqrt(2 / (98 + 2)) = 0.1414;
    // without shininess it is 1, which the formula also gives for 0.
    const Case cases[] = {
        {"grey specular keeps the diffuse colour",
         {0.2f, 0.4f, 0.6f},
         true,
         {0.5f, 0.5f, 0.5f},
         -1,
         {0.2f, 0.4f, 0.6f},
         0,
         1},
        {"grey specular over black becomes the colour",
         {0, 0, 0},
         true,
         {0.5f, 0.5f, 0.5f},
         -1,
         {0.5f, 0.5f, 0.5f},
         1,
         1},
        {"coloured specular becomes the colour",
         {0.2f, 0.4f, 0.6f},
         true,
         {0.9f, 0.6f, 0.3f},
         98,
         {0.9f, 0.6f, 0.3f},
         1,
         0.14142136f},
        {"no specular", {0.2f, 0.4f, 0.6f}, false, {}, 0, {0.2f, 0.4f, 0.6f}, 0, 1},
    };
    for (const Case& c : cases) {
        aiMaterial m;
        m.AddProperty(&c.diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
        if (c.hasSpecular) {
            m.AddProperty(&c.specular, 1, AI_MATKEY_COLOR_SPECULAR);
        }
        // A negative shininess leaves the key out, while 0 would be written as a real value.
        if (c.shininess >= 0) {
            m.AddProperty(&c.shininess, 1, AI_MATKEY_SHININESS);
        }
        const AssimpSceneConverter::DefaultMaterialValues v = AssimpSceneConverter::defaultMaterialValues(&m);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(v.baseColor[i], c.base[i]) << c.name;
        }
        EXPECT_EQ(v.metallic, c.metallic) << c.name;
        EXPECT_FLOAT_EQ(v.roughness, c.roughness) << c.name;
        // No opacity key is set in these cases, so 1 is the default.
        EXPECT_EQ(v.opacity, 1.0f) << c.name;
    }
    aiMaterial clear;
    const float none = 0.0f;
    clear.AddProperty(&none, 1, AI_MATKEY_OPACITY);
    EXPECT_EQ(AssimpSceneConverter::defaultMaterialValues(&clear).opacity, 1.0f) << "opacity 0 reads as 1";
}
