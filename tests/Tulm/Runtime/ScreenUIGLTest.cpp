// The UI screen drawing in a real window through the frame driver: the library's demo window against a reference
// image, the font atlas's memory, and a frame whose merged draw lists pass 65,536 vertices.
#include "Tulm/UI/ScreenUI.h"
#include "TestPaths.h"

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

class ScreenUIGL : public windowtest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (!IsSkipped()) {
            Tulm::ContextFactory::install(*context);
        }
    }
    void TearDown() override {
        Tulm::Application::instance()->context = nullptr;
        Tulm::WindowManager* m = context->getWindowManager();
        while (m->windowNodeCount() > 0) {
            m->destroyWindowNode(m->getWindowNode(0)->id());
        }
        while (m->windowCount() > 0) {
            m->destroyWindow(m->windowIdAt(0));
        }
    }

    // Draws `body` as the UI for a few frames and reads the last one back (RGBA, top row first): the whole
    // screen, which must then have the window's size, or what the screen's view rendered.
    std::vector<uint8_t> draw(const std::function<void()>& body, bool whole = true) {
        Tulm::WindowDescriptor d;
        d.setWidth(kWidth).setHeight(kHeight);
        Tulm::WindowManager* m = context->getWindowManager();
        Tulm::Window* window = m->findWindow(m->createWindow(&d));
        EXPECT_NE(window, nullptr);
        if (!window) {
            return {};
        }
        window->setClearOptions(0.2f, 0.4f, 0.6f, 1.0f, true, false);
        auto* screen = new Tulm::UI::ScreenUI(context);
        m->createWindowNode(window, screen);
        screen->renderCallback = [&](Tulm::UI::ScreenUI*, void*) { body(); };

        Tulm::Application* app = Tulm::Application::instance();
        app->context = context;
        for (int i = 0; i < 4; ++i) {
            app->frame(0);
        }
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        screen->requestReadback([&](int w, int h, int, std::shared_ptr<uint8_t> data, uint64_t size) {
            width = w;
            height = h;
            pixels.assign(data.get(), data.get() + size);
        });
        for (int i = 0; i < 3 && pixels.empty(); ++i) {
            app->frame(0);
            context->getEngine()->flushAndWait();
        }
        if (whole) {
            EXPECT_EQ(width, kWidth);
            EXPECT_EQ(height, kHeight);
        }
        return pixels;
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
void expectDemoReference(const std::vector<uint8_t>& pixels, Tulm::UI::InstanceUI::Area within = {0, 0, kWidth,
                                                                                                  kHeight}) {
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    const std::string reference = std::string(VELMORA_TEST_DATA) + "/ui/demo_window.png";
    if (std::getenv("VELMORA_UPDATE_REFERENCE")) {
        ASSERT_TRUE(stbi_write_png(reference.c_str(), kWidth, kHeight, 4, pixels.data(), kWidth * 4));
        GTEST_SKIP() << "reference written: " << reference;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* expected = stbi_load(reference.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(expected, nullptr) << reference;
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    // The renderer's sRGB table and llvmpipe's rasterisation move single channels by a few steps; a broken
    // conversion (wrong clip, index, colour or atlas) moves whole glyphs and panels.
    size_t off = 0;
    double total = 0;
    size_t compared = 0;
    for (int y = within.top; y < within.bottom; ++y) {
        for (size_t i = (size_t(y) * kWidth + size_t(within.left)) * 4; i < (size_t(y) * kWidth + size_t(within.right)) * 4;
             ++i) {
            const int d = std::abs(int(pixels[i]) - int(expected[i]));
            total += d;
            off += d > 24;
            ++compared;
        }
    }
    stbi_image_free(expected);
    EXPECT_LT(total / double(compared), 1.0) << "mean channel difference";
    EXPECT_LT(double(off) / double(compared), 0.003) << "channels that differ by more than 24";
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
