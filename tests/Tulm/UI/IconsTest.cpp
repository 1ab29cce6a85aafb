// The named icons against the fonts the UI really builds: every name must draw a glyph in both text faces that
// carry icons, or its button shows the replacement mark instead.
#include "Tulm/UI/Icons.h"

#include "Tulm/Core/Context.h"
#include "Tulm/UI/InstanceUI.h"
#include "Tulm/UI/ScreenUI.h"
#include "Tulm/Window/WindowTestSupport.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <string>

namespace {

std::string hex(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
    return text;
}

// Decodes one UTF-8 sequence the way the UI does when it draws a label.
char32_t decoded(const char* text) {
    unsigned int c = 0;
    const int length = ImTextCharFromUtf8(&c, text, nullptr);
    return text[length] == 0 ? char32_t(c) : char32_t(0);
}

TEST(Icons, EveryNamedIconIsOnePrivateUseCharacterOfItsCodePoint) {
    for (const auto& icon : Tulm::Icons::kAll) {
        SCOPED_TRACE(icon.name);
        EXPECT_EQ(std::strlen(icon.text), 3u);
        EXPECT_EQ(decoded(icon.text), icon.codePoint) << hex(icon.codePoint);
    }
}

TEST(Icons, EveryNamedIconHasAGlyphInTheTextFacesOfTheUI) {
    Tulm::Context* context = windowtest::newWindowContext(4);
    auto* screen = new Tulm::UI::ScreenUI(context);
    screen->getInstance()->makeCurrent();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ASSERT_GE(atlas->Fonts.Size, 2);
    // "Default" and "Default-small" carry the icons; the larger sizes are Latin only.
    for (int f = 0; f < 2; ++f) {
        ImFont* font = atlas->Fonts[f];
        SCOPED_TRACE(font->GetDebugName());
        const ImFontGlyph* text = font->FindGlyphNoFallback('A');
        ASSERT_NE(text, nullptr);
        for (const auto& icon : Tulm::Icons::kAll) {
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(ImWchar(icon.codePoint));
            if (!glyph) {
                ADD_FAILURE() << icon.name << " " << hex(icon.codePoint) << " has no glyph";
                continue;
            }
            EXPECT_TRUE(glyph->Visible) << icon.name << " " << hex(icon.codePoint) << " draws nothing";
            // On the icons' fixed advance (the text face's size: 13 and 11), not squeezed into a letter's.
            EXPECT_FLOAT_EQ(glyph->AdvanceX, f == 0 ? 13.0f : 11.0f) << icon.name;
        }
    }
    context->destroy(screen);
    delete context;
}

} // namespace
