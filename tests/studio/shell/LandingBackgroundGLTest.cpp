// The landing background drawn by OpenGL (llvmpipe under Xvfb) through the UI renderer: it covers the whole
// display whatever its shape, it moves with the renderer's clock, and its material is built once per run.
#include "studio/shell/LandingBackground.h"

#include "Tulm/Core/Context.h"
#include "Tulm/OrthoRender.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/UI/InstanceUI.h"

#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <imgui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using Tulm::Studio::IntegrationUI::LandingBackground;

namespace {

class LandingBackgroundGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context = new Tulm::Context(nullptr, 1);
        if (context->getEngine()) {
            Tulm::ContextFactory::install(*context);
        }
    }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }
    void SetUp() override {
        if (!context->getEngine()) {
            GTEST_SKIP() << "no OpenGL display";
        }
    }

    // One UI frame holding only the background, rendered into a W x H view cleared to magenta.
    struct Frame {
        Frame(Tulm::Context* context, uint32_t w, uint32_t h, filament::math::float4 clear)
            : view(context->getEngine(), w, h, clear), ui(context) {
            view.look({0, 0, 1}, {0, 0, 0}, {0, 1, 0}, 0, w, h, 0);
            view.scene->addEntity(ui.entity());
        }
        std::vector<uint8_t> draw(const LandingBackground& background) {
            ui.makeCurrent();
            ui.newFrame(float(view.W), float(view.H), 1, 1, 1.0f / 60.0f);
            background.draw(ImGui::GetBackgroundDrawList(), float(view.W), float(view.H));
            ui.endFrame();
            ui.finishFrame();
            return view.render();
        }
        OrthoRender view;
        Tulm::UI::InstanceUI ui;
    };

    static Tulm::Context* context;
};

Tulm::Context* LandingBackgroundGL::context = nullptr;

bool isExactly(const uint8_t* p, uint8_t r, uint8_t g, uint8_t b) {
    return p[0] == r && p[1] == g && p[2] == b;
}

} // namespace

TEST_F(LandingBackgroundGL, CoversTheWholeDisplayAtAnySize) {
    LandingBackground background(*context);
    ASSERT_NE(background.getMaterialInstance(), nullptr);
    for (auto [w, h] : {std::pair{64u, 40u}, {40u, 72u}}) {
        // The field itself can take any colour, so a pixel counts as uncovered only when it shows the exact clear
        // colour in two views cleared to different colours.
        Frame magenta(context, w, h, {1, 0, 1, 1});
        Frame green(context, w, h, {0, 1, 0, 1});
        const std::vector<uint8_t> first = magenta.draw(background);
        const std::vector<uint8_t> second = green.draw(background);
        size_t uncovered = 0;
        size_t lit = 0;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p = magenta.view.at(first, x, y);
                const uint8_t* q = green.view.at(second, x, y);
                uncovered += isExactly(p, 255, 0, 255) && isExactly(q, 0, 255, 0);
                lit += p[0] + p[1] + p[2] > 0;
                EXPECT_EQ(p[3], 255) << "opaque";
            }
        }
        EXPECT_EQ(uncovered, 0u) << w << " x " << h;
        EXPECT_GT(lit, 0u) << "the field is seen, not just black";
    }
}

TEST_F(LandingBackgroundGL, KeepsAnimatingAndCountsEveryFrameAsAChange) {
    LandingBackground background(*context);
    Frame frame(context, 48, 32, {1, 0, 1, 1});
    const std::vector<uint8_t> first = frame.draw(background);
    const int32_t revision = frame.ui.revision();
    // Some stretches of the field move slowly, so look at a few later moments rather than one.
    size_t mostChanged = 0;
    for (int attempt = 0; attempt < 6 && mostChanged <= first.size() / 4 / 4; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<uint8_t> later = frame.draw(background);
        EXPECT_EQ(frame.ui.revision(), revision + 1 + attempt);
        size_t changed = 0;
        for (size_t i = 0; i < first.size(); i += 4) {
            changed += std::abs(int(first[i]) - int(later[i])) + std::abs(int(first[i + 1]) - int(later[i + 1])) > 2;
        }
        mostChanged = std::max(mostChanged, changed);
    }
    EXPECT_GT(mostChanged, first.size() / 4 / 4) << "a quarter of the pixels at least move within 1.8 s";
}

TEST_F(LandingBackgroundGL, TheMaterialIsBuiltOnceAndEachRecordHasItsInstance) {
    LandingBackground first(*context);
    filament::Material* material = context->findMaterial(LandingBackground::MaterialName);
    ASSERT_NE(material, nullptr);
    LandingBackground second(*context);
    EXPECT_EQ(context->findMaterial(LandingBackground::MaterialName), material);
    EXPECT_NE(first.getMaterialInstance(), second.getMaterialInstance());
    EXPECT_EQ(first.getMaterialInstance()->getMaterial(), material);
    EXPECT_EQ(second.getMaterialInstance()->getMaterial(), material);
    EXPECT_EQ(material->getShading(), filament::Shading::UNLIT);
    EXPECT_EQ(material->getBlendingMode(), filament::BlendingMode::OPAQUE);
    EXPECT_EQ(material->getCullingMode(), filament::backend::CullingMode::NONE);
    EXPECT_STREQ(material->getName(), "landing_background");
    EXPECT_EQ(material->getParameterCount(), 0u);
}
