// An atlas built as tall as its glyphs (no power-of-two height) made even for its mipmap: every texture coordinate
// still names the texel it named, over atlases of odd and of even height built by the UI library itself.
#include "Tulm/UI/EvenAtlasHeight.h"

#include "EmbeddedResources.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <vector>

namespace {

// Texel rows (v times the height) of everything in the atlas that samples it.
std::vector<float> texelRows(const ImFontAtlas& atlas) {
    const float height = float(atlas.TexHeight);
    std::vector<float> rows{atlas.TexUvWhitePixel.y * height};
    for (const ImVec4& line : atlas.TexUvLines) {
        rows.push_back(line.y * height);
        rows.push_back(line.w * height);
    }
    for (const ImFont* font : atlas.Fonts) {
        for (const ImFontGlyph& glyph : font->Glyphs) {
            rows.push_back(glyph.V0 * height);
            rows.push_back(glyph.V1 * height);
        }
    }
    return rows;
}

TEST(EvenAtlasHeight, EveryCoordinateKeepsItsTexelInTheEvenTexture) {
    auto face = Tulm::EmbeddedResources::find("fonts/NotoSans-Regular.ttf");
    ASSERT_FALSE(face.empty());
    int odd = 0, even = 0;
    for (float size : {13.0f, 17.0f, 22.0f, 26.0f, 31.0f, 40.0f, 52.0f}) {
        SCOPED_TRACE(size);
        ImFontAtlas atlas;
        atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;
        config.OversampleH = config.OversampleV = 2;
        atlas.AddFontFromMemoryTTF(const_cast<uint8_t*>(face.data()), int(face.size()), size, &config);
        ASSERT_TRUE(atlas.Build());
        const int built = atlas.TexHeight;
        (built % 2 ? odd : even) += 1;
        const std::vector<float> before = texelRows(atlas);

        const int height = Tulm::UI::evenAtlasHeight(atlas);
        EXPECT_EQ(height, built + built % 2);
        EXPECT_EQ(atlas.TexHeight, height);
        EXPECT_FLOAT_EQ(atlas.TexUvScale.y * float(height), 1.0f);
        const std::vector<float> after = texelRows(atlas);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            ASSERT_NEAR(after[i], before[i], 1e-3) << "coordinate " << i;
        }
        // A second call finds the height even and changes nothing.
        EXPECT_EQ(Tulm::UI::evenAtlasHeight(atlas), height);
        EXPECT_EQ(texelRows(atlas), after);
    }
    EXPECT_GT(odd, 0) << "no size gave an odd atlas";
    EXPECT_GT(even, 0) << "no size gave an even atlas";
}

} // namespace
