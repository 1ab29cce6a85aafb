// The landing background drawn by OpenGL (llvmpipe under Xvfb) through the UI renderer: it covers the whole
// display whatever its shape, it moves with the renderer's clock, and its material is built once per run.
#include "studio/LandingBackground.h"

#include "Tulm/Core/Context.h"
#include "Tulm/OrthoRender.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/UI/InstanceUI.h"

#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <imgui.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using Tulm::Studio::IntegrationUI::LandingBackground;

namespace {

// One context serves the whole suite, and each test builds its own backgrounds and frames on it.
// They are locals of the tests, so they are gone before TearDownTestSuite deletes the context they
// use.
class LandingBackgroundGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The context is kept even when it has no engine, because SetUp asks it for one to decide
        // whether to skip. The install needs the engine, hence the check.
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
        // The clear colour is the magenta that isClear looks for, so a pixel the background misses
        // can be told apart. `view` is declared before `ui`, so the UI, whose entity is in the
        // view's scene, is destroyed first.
        Frame(Tulm::Context* context, uint32_t w, uint32_t h)
            : view(context->getEngine(), w, h, {1, 0, 1, 1}), ui(context) {
            view.look({0, 0, 1}, {0, 0, 0}, {0, 1, 0}, 0, w, h, 0);
            view.scene->addEntity(ui.entity());
        }
        // The order matters: ImGui works on one current context, so makeCurrent comes before
        // newFrame and the draw list lookup, and the frame must be finished before the view is
        // rendered. The time step is the same for every frame, so it cannot cause a difference
        // between two pictures.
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

// The thresholds leave room for small colour shifts: full magenta is 255, 0, 255.
bool isClear(const uint8_t* p) {
    return p[0] > 200 && p[1] < 40 && p[2] > 200;
}

} // namespace

TEST_F(LandingBackgroundGL, CoversTheWholeDisplayAtAnySize) {
    LandingBackground background(*context);
    ASSERT_NE(background.getMaterialInstance(), nullptr);
    // One wide and one tall display, so a background fitted to only one side would leave magenta.
    for (auto [w, h] : {std::pair{64u, 40u}, {40u, 72u}}) {
        Frame frame(context, w, h);
        const std::vector<uint8_t> pixels = frame.draw(background);
        size_t uncovered = 0;
        size_t lit = 0;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p = frame.view.at(pixels, x, y);
                uncovered += isClear(p);
                lit += p[0] + p[1] + p[2] > 0;
                EXPECT_EQ(p[3], 255) << "opaque";
            }
        }
        EXPECT_EQ(uncovered, 0u) << w << " x " << h;
        // More than a tenth must be lit: over 256 of the 2560 pixels at 64 x 40, and over 288 of
        // the 2880 at 40 x 72.
        EXPECT_GT(lit, size_t(w) * h / 10) << "the field is seen, not just black";
    }
}

TEST_F(LandingBackgroundGL, KeepsAnimatingAndCountsEveryFrameAsAChange) {
    LandingBackground background(*context);
    Frame frame(context, 48, 32);
    const std::vector<uint8_t> first = frame.draw(background);
    // Taken after the first frame. The second makes the same draw call, yet must raise the
    // revision by exactly one.
    const int32_t revision = frame.ui.revision();
    // Real time has to pass here, since the UI's own time step stays fixed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<uint8_t> later = frame.draw(background);
    EXPECT_EQ(frame.ui.revision(), revision + 1);
    size_t changed = 0;
    for (size_t i = 0; i < first.size(); i += 4) {
        // Compares red and green of each RGBA pixel. A summed difference of up to 2 is taken as
        // rounding: red 10 to 12 with green unchanged does not count, but with green also one
        // higher it does.
        changed += std::abs(int(first[i]) - int(later[i])) + std::abs(int(first[i + 1]) - int(later[i + 1])) > 2;
    }
    // 48 x 32 is 1536 pixels, so more than 384 must have changed.
    EXPECT_GT(changed, first.size() / 4 / 4) << "a quarter of the pixels at least move in 0.3 s";
}

TEST_F(LandingBackgroundGL, TheMaterialIsBuiltOnceAndEachRecordHasItsInstance) {
    LandingBackground first(*context);
    // Looked up between the two constructions, so the same pointer afterwards shows that the
    // second record reused the material.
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
    // Without parameters no code can feed the material a time, so the animation has to come from
    // the renderer's clock.
    EXPECT_EQ(material->getParameterCount(), 0u);
}
