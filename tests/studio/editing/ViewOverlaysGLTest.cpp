// The overlays drawn by OpenGL (llvmpipe under Xvfb): four views of one scene, each with its draw list's callback;
// the selected object's box in its layer's colour in every view.
#include "studio/editing/ViewOverlays.h"

#include "studio/core/GlobalContext.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/OrthoRender.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemNodable.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/TypeFactoryRegistry.h"

#include <filament/Camera.h>
#include <filament/View.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace Tulm::Studio::IntegrationUI;
using filament::math::double3;
using filament::math::mat4;
using Tulm::Studio::GlobalContext;

namespace {

class BoxedItem : public ItemNodable {
public:
    BoxedItem() { itemType = ItemType::Model; }
    const std::type_info& typeInfo() const override { return typeid(BoxedItem); }
    TypeFactoryBase* typeFactory() const override;
    void initialize() override { createNode(); }
    bool showsSelectionBox() const override { return true; }
    Box contentBounds() const override { return Box{double3(0.0), double3(1.0)}; }
};

class BoxedItemFactory final : public DocumentTypeFactory<BoxedItem, BoxedItemFactory> {
public:
    const char* typeName() const override { return "BoxedItem"; }
    Statable* create() const override { return new BoxedItem(); }
};

TypeFactoryBase* BoxedItem::typeFactory() const {
    return &BoxedItemFactory::instance();
}

const bool registered = [] {
    TypeFactoryRegistry::instance().add(typeid(BoxedItem), &BoxedItemFactory::instance(), "BoxedItem");
    return true;
}();

constexpr uint32_t W = 64, H = 64;

class ViewOverlaysGL : public ::testing::Test {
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
        project = new Project();
        project->context = context;
        project->root = project->create<StageGroup>("root");
        stage = project->create<Stage>("floor");
        stage->setGroup(project->root);
        project->root->members.push_back(stage);
        stage->setClipRangeY({-0.5f, 1.0f});
        layer = project->create<Layer>("walls");
        layer->stage = stage;
        layer->color = {1.0f, 0.0f, 0.0f};
        stage->layers.push_back(layer);
        item = project->create<BoxedItem>("box");
        item->setLayer(layer);
        layer->items.push_back(item);
        layer->pendingFlags |= Layer::ItemsChanged;
        project->root->pendingFlags |= StageGroup::MembersChanged;
        project->selection().Update();
        project->update();
        project->selection().setCurrentStage(stage);
        project->selection().setCurrentLayer(layer);
        project->selection().SelectOnly(item);
        project->selection().Update();

        shot = std::make_unique<OrthoRender>(context->getEngine(), W, H);
        views[0] = new Tulm::Screen(context);
        for (size_t i = 1; i < views.size(); ++i) {
            views[i] = views[0]->createShared();
        }
        for (Tulm::Screen* view : views) {
            view->setViewport(0, 0, float(W), float(H));
            view->getView()->setPostProcessingEnabled(false);
            view->getFilamentCamera()->setProjection(filament::Camera::Projection::ORTHO, -2, 2, -2, 2, 0.1, 100);
            view->getCamera()->setModelMatrix(mat4::translation(double3(0.0, 0.0, 10.0)));
            auto* list = static_cast<Tulm::DrawList*>(view->getScene()->getDrawList());
            list->drawCallback = DrawViewOverlays;
        }
        GlobalContext* global = GlobalContext::Instance();
        global->mainScreen = views[0];
        global->SetProject(project);
    }
    void TearDown() override {
        if (!context->getEngine()) {
            return;
        }
        GlobalContext* global = GlobalContext::Instance();
        global->mainScreen = nullptr;
        global->SetProject(nullptr);
        context->destroy(views[0]);
        shot.reset();
        project->selection().Clear();
        Project::dispose(project);
    }
    std::vector<uint8_t> render(size_t view) {
        views[0]->prepare();
        return shot->render(views[view]->getView());
    }
    static int count(const std::vector<uint8_t>& pixels, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                     const std::function<bool(const uint8_t*)>& test) {
        int n = 0;
        for (uint32_t y = y0; y <= y1; ++y) {
            for (uint32_t x = x0; x <= x1; ++x) {
                n += test(&pixels[(y * W + x) * 4]);
            }
        }
        return n;
    }
    static bool red(const uint8_t* p) { return p[0] > 60 && p[0] > 2 * p[1] + 20 && p[0] > 2 * p[2] + 20; }

    static inline Tulm::Context* context = nullptr;
    Project* project = nullptr;
    Stage* stage = nullptr;
    Layer* layer = nullptr;
    BoxedItem* item = nullptr;
    std::unique_ptr<OrthoRender> shot;
    std::array<Tulm::Screen*, 4> views{};
};

TEST_F(ViewOverlaysGL, FourViewsDrawTheirOverlays) {
    for (size_t v = 0; v < 4; ++v) {
        const std::vector<uint8_t> pixels = render(v);
        // The box's left edge at x = -1 (column 16), away from the label and the bands.
        EXPECT_GT(count(pixels, 14, 18, 17, 21, red), 0) << "box edge, view " << v;
    }
}

// The boxes are kept from frame to frame: a moved item or a changed selection shows in the next frame of every
// view, and only there.
TEST_F(ViewOverlaysGL, BoxesFollowTheItemAndTheSelection) {
    struct Step {
        const char* change;
        std::function<void()> apply;
        int32_t leftEdge; // the column of the box's left edge, -1 for no box
    };
    // Four units across 64 columns: x = -1 is column 16.
    const Step steps[] = {
        {"nothing", [] {}, 16},
        {"the item moved half a unit right", [&] { item->setPosition(double3(0.5, 0.0, 0.0)); }, 24},
        {"the item was deselected", [&] { project->selection().Clear(); }, -1},
        {"the item was selected again", [&] { project->selection().SelectOnly(item); }, 24},
        {"the item moved back", [&] { item->setPosition(double3(0.0)); }, 16},
    };
    for (const Step& step : steps) {
        step.apply();
        project->selection().Update();
        project->update();
        // A new frame, as the application starts one: the draw lists forget what they drew.
        for (Tulm::Screen* view : views) {
            view->getScene()->getDrawList()->endFrame();
        }
        for (size_t v = 0; v < 4; ++v) {
            const std::vector<uint8_t> pixels = render(v);
            // Rows between the box's top edge and the labels; the right edge is past column 32 in every step.
            const int32_t c = step.leftEdge;
            const int outside = c < 0 ? count(pixels, 0, 31, 42, 46, red)
                                      : count(pixels, 0, uint32_t(c - 3), 42, 46, red) +
                                            count(pixels, uint32_t(c + 3), 31, 42, 46, red);
            EXPECT_EQ(outside, 0) << step.change << ": no box edge elsewhere, view " << v;
            if (c >= 0) {
                EXPECT_GT(count(pixels, uint32_t(c - 2), uint32_t(c + 2), 42, 46, red), 0)
                    << step.change << ": the left edge, view " << v;
            }
        }
    }
}

// The box is drawn camera-relative once: with the camera off the item's axis, the box stays where the item is.
TEST_F(ViewOverlaysGL, BoxesStandWhereTheItemIsWhereverTheCameraIs) {
    struct Case {
        double cameraX;
        int32_t leftEdge; // the column of the box's left edge, x = -1
    };
    // Four units across 64 columns: the view's left border is at the camera's x - 2.
    for (const Case& c : {Case{0.0, 16}, Case{0.5, 8}, Case{-0.5, 24}}) {
        for (Tulm::Screen* view : views) {
            view->getCamera()->setModelMatrix(mat4::translation(double3(c.cameraX, 0.0, 10.0)));
            view->getScene()->getDrawList()->endFrame();
        }
        for (size_t v = 0; v < 4; ++v) {
            const std::vector<uint8_t> pixels = render(v);
            const uint32_t e = uint32_t(c.leftEdge);
            EXPECT_GT(count(pixels, e - 2, e + 2, 42, 46, red), 0) << "camera at x " << c.cameraX << ", view " << v;
            EXPECT_EQ(count(pixels, 0, e - 3, 42, 46, red), 0) << "camera at x " << c.cameraX << ", view " << v;
        }
    }
}

} // namespace
