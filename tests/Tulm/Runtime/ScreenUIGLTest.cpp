// The UI screen drawing in a real window through the frame driver: the library's demo window against a reference
// image, the font atlas's memory, and a frame whose merged draw lists pass 65,536 vertices.
#include "Tulm/UI/ScreenUI.h"
#include "TestPaths.h"
#include "UIReadback.h"

#include "EmbeddedResources.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/Application.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/UI/InstanceUI.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"
#include "Tulm/Window/WindowTestSupport.h"

#include <filament/Engine.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class ScreenUIGL : public UIReadback {
protected:
    std::vector<uint8_t> draw(const std::function<void()>& body, bool whole = true) {
        return UIReadback::draw(kWidth, kHeight, body, whole);
    }
};

using ScreenUI = ScreenUIGL;

// The library's demo window, placed on its first use only.
void showDemoWindow() {
    ImGui::Begin("Dear ImGui Demo", nullptr, ImGuiWindowFlags_MenuBar);
    ImGui::SetWindowPos(ImVec2(16, 16));
    ImGui::SetWindowSize(ImVec2(420, 400));
    ImGui::End();
    ImGui::ShowDemoWindow();
}

// Against the reference image, within `within` (the whole image unless told).
void expectDemoReference(const std::vector<uint8_t>& pixels,
                         Tulm::UI::InstanceUI::Area within = {0, 0, kWidth, kHeight}) {
    expectReference(pixels, kWidth, kHeight, std::string(VELMORA_TEST_DATA) + "/ui/demo_window.png", within.left,
                    within.top, within.right, within.bottom);
}

bool withinEmbeddedFile(const void* bytes) {
    for (std::string_view name : Tulm::EmbeddedResources::names()) {
        const auto file = Tulm::EmbeddedResources::find(name);
        if (bytes >= static_cast<const void*>(file.data()) &&
            bytes < static_cast<const void*>(file.data() + file.size())) {
            return true;
        }
    }
    return false;
}

TEST_F(ScreenUI, TheDemoWindowMatchesItsReferenceImage) {
    expectDemoReference(draw(showDemoWindow));
}

// A screen asked to render only what its UI drew shows that area as the whole screen shows it, and leaves the
// rest of the window to the views under it.
TEST_F(ScreenUI, TheDrawnAreaAloneLooksAsTheWholeScreenShowsIt) {
    Tulm::UI::ScreenUI* drawing = nullptr;
    const std::vector<uint8_t> area = draw([&] {
        showDemoWindow();
        drawing = nullptr;
        for (Tulm::Screen* screen : context->screens) {
            if (auto* ui = dynamic_cast<Tulm::UI::ScreenUI*>(screen)) {
                drawing = ui;
            }
        }
        if (drawing) {
            drawing->renderDrawnAreaOnly();
        }
    }, false);
    ASSERT_NE(drawing, nullptr);
    const Tulm::UI::InstanceUI::Area drawn = drawing->getInstance()->drawnArea();
    ASSERT_FALSE(drawn.empty());
    EXPECT_LE(drawn.left, 16);
    EXPECT_LE(drawn.top, 16);
    EXPECT_GE(drawn.right, 436);
    EXPECT_GE(drawn.bottom, 416);
    EXPECT_LT(drawn.right - drawn.left, kWidth);
    const int w = drawn.right - drawn.left, h = drawn.bottom - drawn.top;
    ASSERT_EQ(area.size(), size_t(w) * size_t(h) * 4);
    std::vector<uint8_t> whole(size_t(kWidth) * kHeight * 4, 0);
    for (int y = 0; y < h; ++y) {
        std::memcpy(&whole[(size_t(drawn.top + y) * kWidth + size_t(drawn.left)) * 4], &area[size_t(y) * w * 4],
                    size_t(w) * 4);
    }
    expectDemoReference(whole, drawn);
}

// The atlas is the process's: each test's engine after the first uploads it from a new build of the same input.
TEST_F(ScreenUI, TheFontAtlasKeepsNoCopyOfItsFacesNorItsPixels) {
    const ImFontAtlas* atlas = nullptr;
    expectDemoReference(draw([&] {
        showDemoWindow();
        atlas = ImGui::GetIO().Fonts;
    }));
    ASSERT_NE(atlas, nullptr);
    ASSERT_FALSE(atlas->ConfigData.empty());
    for (const ImFontConfig& config : atlas->ConfigData) {
        EXPECT_TRUE(withinEmbeddedFile(config.FontData)) << config.Name << " reads a copy of its face";
        EXPECT_FALSE(config.FontDataOwnedByAtlas) << config.Name;
    }
    EXPECT_EQ(atlas->TexPixelsAlpha8, nullptr) << "the coverage stays on the heap after its upload";
    EXPECT_EQ(atlas->TexPixelsRGBA32, nullptr);
}

TEST_F(ScreenUI, AFrameAbove65536VerticesDrawsItsLastCommandWhereItBelongs) {
    std::vector<uint8_t> pixels = draw([] {
        // Three lists of about 30,000 vertices each; the red square is the last command of the last list.
        for (int w = 0; w < 3; ++w) {
            ImGui::SetNextWindowPos(ImVec2(float(w * 200), 0));
            ImGui::SetNextWindowSize(ImVec2(200, 200));
            ImGui::Begin(w == 0 ? "A" : w == 1 ? "B" : "C", nullptr, ImGuiWindowFlags_NoTitleBar);
            ImDrawList* list = ImGui::GetWindowDrawList();
            const ImVec2 o = ImGui::GetWindowPos();
            for (int i = 0; i < 7500; ++i) {
                const float x = o.x + 10 + float(i % 90) * 2;
                const float y = o.y + 10 + float(i / 90) * 2;
                list->AddRectFilled(ImVec2(x, y), ImVec2(x + 1, y + 1), IM_COL32(0, 255, 0, 255));
            }
            if (w == 2) {
                list->AddRectFilled(ImVec2(450, 120), ImVec2(500, 170), IM_COL32(255, 0, 0, 255));
            }
            ImGui::End();
        }
    });
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    // (475, 145) in UI coordinates, y down; the read-back's rows run top first.
    const uint8_t* p = &pixels[(size_t(145) * kWidth + 475) * 4];
    EXPECT_GT(p[0], 200);
    EXPECT_LT(p[1], 40);
    EXPECT_LT(p[2], 40);
}

} // namespace
