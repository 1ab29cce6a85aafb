// The four views as start-up builds them, drawn by OpenGL (llvmpipe under Xvfb) in the projections the screen
// layouts give them: each view shows its own grid and no other view's, and its name over the scene; the modes and
// the plan that the later steps install.
#include "studio/shell/Initialization.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/LinkInteractionHandler.h"
#include "studio/editing/LinkInteractionJointVisitor.h"
#include "studio/editing/ToolAction.h"
#include "studio/plan/PlanDelegator.h"
#include "studio/plan/PlanRenderer.h"
#include "studio/plan/PlanStateHandler.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/Grid.h"
#include "Tulm/OrthoRender.h"
#include "Tulm/Plan/Plan.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <filament/View.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using Tulm::Studio::GlobalContext;

namespace {

// The image has 6144 pixels, from which the limits on lit pixels below are worked out.
constexpr uint32_t W = 96, H = 64;

// One context serves the whole suite, while each test builds its own global record, main screen
// and four views. Without an OpenGL display the context has no engine, and the tests are skipped.
class MultiViewGL : public ::testing::Test {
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
        shot = std::make_unique<OrthoRender>(context->getEngine(), W, H);
        global.context = context;
        global.mainScreen = new Tulm::Screen(context);
        global.mainScene = global.mainScreen->getScene();
        Tulm::Studio::InitializeMultiViewScreen(global);
        const auto& group = global.mainScreen->groupScreens();
        ASSERT_EQ(group.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            views[i] = group[i];
            // Without post-processing no tone mapping or anti-aliasing alters the colours, so the
            // brightness limits below apply to what the scene draws.
            views[i]->getView()->setPostProcessingEnabled(false);
            // As the layouts place them: the perspective view in perspective, the others orthographic.
            views[i]->setViewport(Tulm::Screen::Rect{0, 0, float(W), float(H)},
                                  Tulm::Screen::Projection{i == 0 ? 0 : 1, Tulm::Screen::ADAPTIVE, 45.0});
        }
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when there is no engine and no screen to
        // destroy.
        if (context->getEngine()) {
            // The plan and the link handler sit under the scene root, so the record lets go of
            // them before the screen that holds the scene is destroyed.
            global.plan = nullptr;
            global.linkHandler = nullptr;
            context->destroy(global.mainScreen);
            shot.reset();
        }
    }
    std::vector<uint8_t> render(size_t view) {
        // The main screen is prepared before each picture, so changes such as a grid switched off
        // show in it.
        global.mainScreen->prepare();
        return shot->render(views[view]->getView());
    }
    // Pixels clearly brighter than the darkest one (the sky box's grey): grid lines.
    static int lit(const std::vector<uint8_t>& pixels) {
        // Two passes over the green channel of the RGBA pixels: the first finds the darkest value,
        // the second counts those more than 12 above it. With a sky of 60, counting starts at 73;
        // an image of one colour gives 0.
        int sky = 255;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            sky = std::min(sky, int(pixels[i + 1]));
        }
        int n = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            n += pixels[i + 1] > sky + 12;
        }
        return n;
    }

    static inline Tulm::Context* context = nullptr;
    GlobalContext global;
    std::unique_ptr<OrthoRender> shot;
    std::array<Tulm::Screen*, 4> views{};
};

TEST_F(MultiViewGL, EveryViewDrawsItsOwnGrid) {
    const int total = int(W * H);
    std::array<int, 4> shown{};
    for (size_t v = 0; v < 4; ++v) {
        shown[v] = lit(render(v));
        // More than 61 of the 6144 pixels must be lit, and fewer than 3072, so a view that is
        // empty or filled all over fails.
        EXPECT_GT(shown[v], total / 100) << "grid lines in view " << v;
        EXPECT_LT(shown[v], total / 2) << "lines, not a filled view, in view " << v;
    }
    // Without its grid a view shows the sky box alone: another view's grid does not stand in.
    for (size_t v = 0; v < 4; ++v) {
        global.GetGrid(int(v))->setActive(false);
        EXPECT_EQ(lit(render(v)), 0) << "view " << v;
        // Only one grid is off at a time. The other three stay active, so one leaking into this
        // view would have been counted.
        global.GetGrid(int(v))->setActive(true);
    }
}

TEST_F(MultiViewGL, EveryViewDrawsItsNameOverTheScene) {
    // Nothing but the overlays: the name in white, top left.
    for (size_t v = 0; v < 4; ++v) {
        global.GetGrid(int(v))->setActive(false);
    }
    auto whiteInCorner = [](const std::vector<uint8_t>& pixels) {
        int n = 0;
        // The name stands at the top, and the upper half of the picture is rows 32 to 63 here, so
        // the rows are counted from the bottom. Columns 0 to 47 are the left half.
        for (uint32_t y = H / 2; y < H; ++y) {
            for (uint32_t x = 0; x < W / 2; ++x) {
                const uint8_t* p = &pixels[(y * W + x) * 4];
                // All three channels must exceed 160, which leaves out the sky box's darker grey.
                n += p[0] > 160 && p[1] > 160 && p[2] > 160;
            }
        }
        return n;
    };
    for (size_t v = 0; v < 4; ++v) {
        // The baseline: with the grids off and no names installed the corner holds no white, so
        // white found later comes from the overlays.
        EXPECT_EQ(whiteInCorner(render(v)), 0) << "no name before the draw lists are installed, view " << v;
    }
    Tulm::Studio::InitializeGlobalDrawList(global);
    // The overlays read the process's editor record.
    GlobalContext::Instance()->mainScreen = global.mainScreen;
    for (size_t v = 0; v < 4; ++v) {
        EXPECT_GT(whiteInCorner(render(v)), 10) << "the name of view " << v;
    }
    // The shared record outlives this test, while TearDown destroys the screen it points to.
    GlobalContext::Instance()->mainScreen = nullptr;
}

TEST_F(MultiViewGL, ModesLiveUnderTheSceneRootAndThePlanTakesTheDrawingRequests) {
    using namespace Tulm::Studio::IntegrationUI;
    Tulm::Node* root = global.mainScene->getRoot();
    // The root already has children from the multi-view set-up, so only the increase is checked.
    const size_t before = root->childCount();
    Tulm::Studio::InitializeInteractionHandlers(global);
    ASSERT_NE(global.linkHandler, nullptr);
    EXPECT_EQ(root->childCount(), before + 2) << "the labeling and the link handler";
    EXPECT_EQ(global.linkHandler->getParent(), root);
    EXPECT_EQ(global.linkHandler->visitors.size(), 1u);
    // Visitors are keyed by their type, so the entry is looked up by typeid.
    EXPECT_TRUE(global.linkHandler->visitors.contains(typeid(LinkInteractionJointVisitor)));

    Tulm::Studio::InitializePlan(global);
    ASSERT_NE(global.plan, nullptr);
    EXPECT_EQ(global.plan->getParent(), root);
    EXPECT_NE(global.plan->viewRecord(views[0]), nullptr);
    EXPECT_NE(global.plan->viewRecord(views[1]), nullptr);
    // A view the plan does not draw in has no record, and asking for it gives null.
    EXPECT_EQ(global.plan->viewRecord(views[2]), nullptr) << "the plan draws in the perspective and top views only";
    // The casts give null for any other type, so these checks prove that the studio's own
    // delegator, renderer and state handler are installed in the plan.
    EXPECT_NE(dynamic_cast<Tulm::Studio::IntegrationUI::PlanDelegator*>(global.plan->delegator.get()), nullptr);
    EXPECT_NE(dynamic_cast<Tulm::Studio::IntegrationUI::PlanRenderer*>(global.plan->renderer.get()), nullptr);
    EXPECT_NE(dynamic_cast<Tulm::Studio::IntegrationUI::PlanStateHandler*>(global.plan->stateHandler.get()),
              nullptr);
}

} // namespace
