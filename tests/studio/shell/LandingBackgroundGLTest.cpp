// The landing background drawn by OpenGL (llvmpipe under Xvfb) through the UI renderer: it covers the whole
// display whatever its shape, it moves with the renderer's clock, its field is drawn small inside the frame that
// shows it, and its material is built once per run.
#include "studio/shell/LandingBackground.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/TemplateRunnable.h"
#include "Tulm/Draw/DownscaledQuad.h"
#include "Tulm/OrthoRender.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/UI/InstanceUI.h"

#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/View.h>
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

    // One UI frame holding only the background, rendered into a W x H window whose frame starts as a studio
    // window's does: the context's renderer is the one whose frame has begun, an opaque view clears the window
    // (to `clear`), the frame's start signal fires, and the UI's view, translucent and post-processed as the UI
    // screen's is, renders over what the window holds.
    struct Frame {
        Frame(Tulm::Context* context, uint32_t w, uint32_t h, filament::math::float4 clear)
            : context(context), view(context->getEngine(), w, h, clear), ui(context) {
            view.look({0, 0, 1}, {0, 0, 0}, {0, 1, 0}, 0, w, h, 0);
            view.scene->addEntity(ui.entity());
            postProcessAsTheUIScreen(context, view.view);
            view.view->setBlendMode(filament::View::BlendMode::TRANSLUCENT);
            filament::Engine* engine = context->getEngine();
            clearing = engine->createView();
            clearingScene = engine->createScene();
            clearing->setScene(clearingScene);
            clearing->setCamera(view.camera);
            clearing->setViewport({0, 0, w, h});
            clearing->setPostProcessingEnabled(false);
        }
        ~Frame() {
            context->setCurrentWindowSlots(nullptr, nullptr, nullptr, nullptr, nullptr);
            context->getEngine()->destroy(clearing);
            context->getEngine()->destroy(clearingScene);
        }
        std::vector<uint8_t> draw(LandingBackground& background) {
            ui.makeCurrent();
            ui.newFrame(float(view.W), float(view.H), 1, 1, 1.0f / 60.0f);
            background.draw(ImGui::GetBackgroundDrawList(), float(view.W), float(view.H));
            ui.endFrame();
            ui.finishFrame();
            context->setCurrentWindowSlots(nullptr, view.swapChain, view.renderer, nullptr, nullptr);
            return view.render(nullptr, [this] {
                view.renderer->render(clearing);
                context->renderStartSignal.emit(scratch, 0.0f);
            });
        }
        Tulm::Context* context;
        OrthoRender view;
        Tulm::UI::InstanceUI ui;
        filament::View* clearing = nullptr;
        filament::Scene* clearingScene = nullptr;
        std::vector<Tulm::Runnable*> scratch;
    };

    // What the UI screen's view does to its colours: the context's colour grading, no anti-aliasing or dithering.
    static void postProcessAsTheUIScreen(Tulm::Context* context, filament::View* v) {
        v->setPostProcessingEnabled(true);
        v->setAntiAliasing(filament::View::AntiAliasing::NONE);
        v->setDithering(filament::View::Dithering::NONE);
        v->setColorGrading(context->defaultColorGrading);
    }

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

namespace {

// The field as the UI draws it at full size: one window-wide quad with the background's own material.
void drawFullSizeField(ImDrawList* list, filament::MaterialInstance* material, float width, float height) {
    list->PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(width, height), false);
    list->AddCallback(Tulm::UI::CallbackOverrideMaterial, material);
    list->PrimReserve(6, 4);
    list->PrimRectUV(ImVec2(0.0f, 0.0f), ImVec2(width, height), ImVec2(1.0f, 1.0f), ImVec2(0.0f, 0.0f),
                     IM_COL32_WHITE);
    list->AddCallback(Tulm::UI::CallbackOverrideMaterial, nullptr);
    list->PopClipRect();
}

} // namespace

TEST_F(LandingBackgroundGL, TheSmallFieldLooksAsTheFullSizeOne) {
    LandingBackground background(*context);
    constexpr uint32_t w = 320, h = 200;
    Frame small(context, w, h, {1, 0, 1, 1});
    Frame full(context, w, h, {1, 0, 1, 1});
    // The reference: the field drawn at full size as the UI's own background, through the UI's post-processing.
    full.view.view->setBlendMode(filament::View::BlendMode::OPAQUE);
    const auto drawReference = [&] {
        full.ui.makeCurrent();
        full.ui.newFrame(float(w), float(h), 1, 1, 1.0f / 60.0f);
        drawFullSizeField(ImGui::GetBackgroundDrawList(), background.getMaterialInstance(), float(w), float(h));
        full.ui.endFrame();
        full.ui.finishFrame();
        return full.view.render();
    };
    // Once each first: their shaders compile on first use. Then both pictures at the same moment of the field: each
    // clock starts just before its own picture, as the first picture can take long in a slow build.
    small.draw(background);
    drawReference();
    small.view.renderer->resetUserTime();
    const std::vector<uint8_t> reduced = small.draw(background);
    full.view.renderer->resetUserTime();
    const std::vector<uint8_t> reference = drawReference();
    ASSERT_NE(background.getField(), nullptr);
    EXPECT_EQ(background.getField()->width(), 103u);
    EXPECT_EQ(background.getField()->height(), 64u);
    double difference = 0.0;
    double brightness[2] = {0.0, 0.0};
    for (size_t i = 0; i < reduced.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            difference += std::abs(int(reduced[i + c]) - int(reference[i + c]));
            brightness[0] += reduced[i + c];
            brightness[1] += reference[i + c];
        }
    }
    const double samples = double(reduced.size() / 4 * 3);
    EXPECT_LT(difference / samples, 1.0) << "mean difference per channel, of 255";
    EXPECT_NEAR(brightness[0] / samples, brightness[1] / samples, 0.5) << "mean brightness";
}
