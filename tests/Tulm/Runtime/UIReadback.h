#pragma once

// What the GL tests of UI drawing share: a UI screen in a real window of its own size, drawn through the frame
// driver for a few frames and read back, and the comparison of a read-back with a reference image
// (VELMORA_UPDATE_REFERENCE=1 writes the reference instead).
#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/Application.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/UI/ScreenUI.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"
#include "Tulm/Window/WindowTestSupport.h"

#include <filament/Engine.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIReadback : public windowtest::WindowTest {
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
    // screen, which must then have the window's size, or (`whole` false) what the screen's view rendered.
    std::vector<uint8_t> draw(int width, int height, const std::function<void()>& body, bool whole = true) {
        Tulm::WindowDescriptor d;
        d.setWidth(width).setHeight(height);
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
        int readWidth = 0, readHeight = 0;
        screen->requestReadback([&](int w, int h, int, std::shared_ptr<uint8_t> data, uint64_t size) {
            readWidth = w;
            readHeight = h;
            pixels.assign(data.get(), data.get() + size);
        });
        for (int i = 0; i < 3 && pixels.empty(); ++i) {
            app->frame(0);
            context->getEngine()->flushAndWait();
        }
        if (whole) {
            EXPECT_EQ(readWidth, width);
            EXPECT_EQ(readHeight, height);
        }
        return pixels;
    }
};

// The renderer's sRGB table and llvmpipe's rasterisation move single channels by a few steps; a broken drawing
// (wrong clip, place, colour or atlas) moves whole glyphs and panels. Compared within the rectangle from (left,
// top) to (right, bottom), the whole image when none is given.
inline void expectReference(const std::vector<uint8_t>& pixels, int width, int height, const std::string& reference,
                            int left = 0, int top = 0, int right = -1, int bottom = -1) {
    if (right < 0) {
        right = width;
    }
    if (bottom < 0) {
        bottom = height;
    }
    ASSERT_EQ(pixels.size(), size_t(width) * height * 4);
    if (std::getenv("VELMORA_UPDATE_REFERENCE")) {
        ASSERT_TRUE(stbi_write_png(reference.c_str(), width, height, 4, pixels.data(), width * 4));
        GTEST_SKIP() << "reference written: " << reference;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* expected = stbi_load(reference.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(expected, nullptr) << reference;
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    size_t off = 0;
    size_t compared = 0;
    double total = 0;
    for (int y = top; y < bottom; ++y) {
        for (size_t i = (size_t(y) * width + size_t(left)) * 4; i < (size_t(y) * width + size_t(right)) * 4; ++i) {
            const int d = std::abs(int(pixels[i]) - int(expected[i]));
            total += d;
            off += d > 24;
            ++compared;
        }
    }
    stbi_image_free(expected);
    ASSERT_GT(compared, 0u);
    EXPECT_LT(total / double(compared), 1.0) << "mean channel difference against " << reference;
    EXPECT_LT(double(off) / double(compared), 0.003) << "channels that differ by more than 24 from " << reference;
}
