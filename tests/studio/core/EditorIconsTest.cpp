#include "Tulm/Core/Context.h"
#include "Tulm/UI/InstanceUI.h"
#include "Tulm/UI/ScreenUI.h"
#include "Tulm/Window/WindowTestSupport.h"
#include "studio/core/TypeTables.h"

#include <gtest/gtest.h>
#include <imgui.h>

// The editor's icons come from the UI's shared atlas: the glyphs the menus, bars and type tables name must be in
// the default font of the real atlas.
TEST(EditorIcons, TheAtlasCarriesTheEditorGlyphs) {
    Tulm::Context* context = windowtest::newWindowContext(4);
    ASSERT_NE(context, nullptr);
    auto* screen = new Tulm::UI::ScreenUI(context);
    screen->getInstance()->makeCurrent();
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    Tulm::Studio::IntegrationUI::RegisterLayerTypes();
    for (ImWchar c : {ImWchar(0xEC7A), ImWchar(0xE408), ImWchar(0xE586), ImWchar(0xE514), ImWchar(0xE8D7)}) {
        EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << std::hex << int(c);
    }
    context->destroy(screen);
    delete context;
}
