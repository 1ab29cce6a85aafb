// The street viewer on OpenGL (llvmpipe under Xvfb) over a street-view node's shots: the image letter-boxed and
// centred at zoom 1, the annotation outlines drawn over it through the shot's camera in the shot's off-screen view
// (read back as the screenshot of what the window shows), the wheel's zoom range, and the plain image without
// annotations or without a camera.
#include "studio/windows/ViewStreetViewer.h"

#include "studio/core/GlobalContext.h"
#include "studio/streetview/StreetView.h"
#include "studio/streetview/StreetViewObject.h"
#include "studio/document/AnnotationItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/StreetViewItem.h"

#include "Tulm/Draw/Offscreen.h"
#include "Tulm/HeadlessWindow.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/UI/HeadlessUI.h"
#include "studio/document/DocumentTreeObjects.h"

#include <filament/Engine.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <stb_image_write.h>

#include <math/scalar.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::StreetView;

namespace {

constexpr int kW = 256, kH = 128; // a wide photograph: top half red, bottom half blue

// The context and its window are made once for the suite; each test gets its own project, shot and
// annotation from SetUp(). SetUp() leaves the viewer untouched, so a test must call update() or
// render() before it looks at the viewer's state.
class ViewStreetViewerGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context = new Tulm::Context(nullptr, 1);
        // Without an engine no window is opened and each test skips itself; the teardown makes the
        // same check before it closes the window.
        if (context->getEngine()) {
            Tulm::ContextFactory::install(*context);
            window.open(context, 64, 64);
        }
    }
    static void TearDownTestSuite() {
        if (context->getEngine()) {
            window.close(context);
        }
        delete context;
        context = nullptr;
    }
    void SetUp() override {
        if (!context->getEngine()) {
            GTEST_SKIP() << "no OpenGL display";
        }
        photo.resize(size_t(kW) * kH * 4);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                // Four bytes a pixel, rows from the top: pixel (1, 2) starts at byte (2 x 256 + 1)
                // x 4 = 2052.
                uint8_t* p = &photo[(size_t(y) * kW + x) * 4];
                p[0] = y < kH / 2 ? 220 : 0;
                p[1] = 0;
                p[2] = y < kH / 2 ? 0 : 220;
                p[3] = 255;
            }
        }

        project = new Project();
        project->context = context;
        project->root = project->create<StageGroup>("root");
        stage = project->create<Stage>("Stage");
        stage->setGroup(project->root);
        project->root->members.push_back(stage);
        captures = layer("Street View", LayerType::Arrow);
        notes = layer("Notes", LayerType::Labeling);
        item = add<StreetViewItem>(captures);
        view = StreetView::create(context);
        item->streetView = view;
        select(addShot(true));
        annotation = add<AnnotationItem>(notes);
        annotation->color = float4(0.0f, 1.0f, 0.0f, 1.0f);
        // The shot looks down -z from the origin with a focal length of about 110.9 pixels, so
        // this point lands 110.9 x 0.9 / 4, about 25 pixels, above the centre: near row 39, well
        // inside the red half.
        annotation->setTransform(mat4::translation(double3(0.0, 0.9, -4.0)));
        project->selection().Assign({item});
        project->selection().Update();
        project->update();
        // The current project is shared by the whole process, so the former one is kept and put
        // back in TearDown().
        saved = GlobalContext::Instance()->project;
        GlobalContext::Instance()->project = project;
    }
    void TearDown() override {
        // GoogleTest runs TearDown() after a skipped SetUp() too, and then there is no project to
        // take down.
        if (!project) {
            return;
        }
        viewer.update(); // lets go of the project's draw list
        GlobalContext::Instance()->project = saved;
        viewer.update();
        // Comes last: the viewer is a member of the fixture and outlives the project, so it must
        // have moved to the saved project by now.
        Project::dispose(project);
    }

    // Links both ways, since the stage's list and the layer's own pointer are separate fields;
    // add() does the same for an item and its layer.
    Layer* layer(const char* name, int32_t type) {
        auto* l = project->create<Layer>(name);
        l->setLayerType(type);
        l->stage = stage;
        stage->layers.push_back(l);
        return l;
    }
    template <typename T> T* add(Layer* l) {
        auto* i = project->create<T>("");
        i->setLayer(l);
        l->items.push_back(i);
        return i;
    }

    // A shot at the origin looking down -z (its right +x), whose image is the photograph in memory; with a camera
    // of a 60-degree vertical field of view.
    StreetView::Object* addShot(bool camera) {
        StreetView::Object* shot = view->createShot();
        StreetView::buildArrow(*shot, double3(0.0), double3(1.0, 0.0, 0.0), double3(0.0, 0.0, -1.0));
        shot->flags |= StreetView::Object::ARROW_CHANGED;
        shot->imageWidth = kW;
        shot->imageHeight = kH;
        shot->pixels = StreetView::allocatePixels(photo.size());
        std::memcpy(shot->pixels.get(), photo.data(), photo.size());
        shot->pixelsLoaded = true;
        // Half the height over the tangent of half the field of view: 64 / tan(30°) is about 110.9
        // pixels. A focal length of 0 stands for a shot without a camera.
        const double f = camera ? (kH / 2.0) / std::tan(30.0 * filament::math::d::PI / 180.0) : 0.0;
        shot->fx = shot->fy = f;
        shot->cx = kW / 2.0;
        shot->cy = kH / 2.0;
        return shot;
    }
    // As the navigation does it: the new selection stands.
    void select(StreetView::Object* shot) {
        view->selectFrames(&shot, 1);
        view->updatePickables();
        view->stateFlags |= StreetView::PICK_PENDING;
    }

    // The off-screen view's pixels, rows top first.
    std::vector<uint8_t> readBack() {
        std::vector<uint8_t> out;
        // The pixels arrive through a callback that writes to the local `out`, so the engine must
        // be waited for before this function returns.
        view->currentFrame()->readPixels(
            [&](int w, int h, int c, const uint8_t* px) { out.assign(px, px + size_t(w) * h * c); }, true);
        context->getEngine()->flushAndWait();
        return out;
    }

    static Tulm::Context* context;
    static inline HeadlessWindow window;
    std::vector<uint8_t> photo;
    Project* saved = nullptr;
    Project* project = nullptr;
    Stage* stage = nullptr;
    Layer* captures = nullptr;
    Layer* notes = nullptr;
    StreetViewItem* item = nullptr;
    StreetView* view = nullptr;
    AnnotationItem* annotation = nullptr;
    ViewStreetViewer viewer;
};

Tulm::Context* ViewStreetViewerGL::context = nullptr;

// Each colour channel may be off by up to 23, which leaves room for rounding and filtering; alpha
// is not compared.
bool near(const uint8_t* p, int r, int g, int b) {
    return std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24;
}

} // namespace

TEST_F(ViewStreetViewerGL, OutlinesOverThePhotograph) {
    // The order matters: update() takes up the selected shot, drawOverlay() renders its off-screen
    // view, and readBack() reads that view.
    ASSERT_TRUE(viewer.update());
    ASSERT_TRUE(viewer.drawOverlay());
    const std::vector<uint8_t> pixels = readBack();
    ASSERT_EQ(pixels.size(), size_t(kW) * kH * 4);
    // Set the variable to a file path to keep the picture as a PNG for looking at; the test's
    // result does not depend on it.
    if (const char* keep = std::getenv("VELMORA_KEEP_SCREENSHOT")) {
        stbi_write_png(keep, kW, kH, 4, pixels.data(), kW * 4);
    }
    auto at = [&](int x, int y) { return &pixels[(size_t(y) * kW + x) * 4]; };
    // The image is an sRGB texture and the shot's view keeps linear values (the UI encodes them once): 220
    // comes back as about 182.
    EXPECT_TRUE(near(at(4, 4), 182, 0, 0)) << "the photograph's top is at the top";
    // 220 / 255 is 0.863, which the sRGB curve turns into about 0.716 linear, and 0.716 x 255 is
    // the 182 expected here.
    EXPECT_TRUE(near(at(4, kH - 5), 0, 0, 182)) << "and its bottom at the bottom";
    // Neither half of the photograph passes: red has no green in it, and neither has blue.
    auto isGreen = [](const uint8_t* p) { return p[1] > 150 && p[0] < 100; };
    int green = 0;
    // Starts as an empty box, minimum at the far end and maximum at -1, so the first green pixel
    // sets all four sides.
    int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (isGreen(at(x, y))) {
                ++green;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    }
    EXPECT_GT(green, 20) << "the annotation's outline is drawn";
    EXPECT_LT(y1, kH / 2) << "where the box lies, above the view's centre";
    // Outlined, not filled: inside the outline the photograph shows.
    int photo = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            photo += near(at(x, y), 182, 0, 0) ? 1 : 0;
        }
    }
    // A filled box would leave almost no red inside its bounds. A quarter is a loose limit: for
    // bounds of 40 x 30 pixels, more than 300 must still show the photograph.
    EXPECT_GT(photo, (x1 - x0 + 1) * (y1 - y0 + 1) / 4);
}

TEST_F(ViewStreetViewerGL, LetterBoxedAtZoomOneAndWheelKeepsZoomInRange) {
    HeadlessUI ui;
    // ImGui takes the window's identity from the part after "###", and looking the window up by
    // the whole label gives the same one.
    const std::string label = "Street Viewer###window.viewer.street";
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // Taller than wide on purpose: a 2:1 image in a width of 300 is at most 150 high, which
        // leaves clear room above and below it.
        ImGui::SetNextWindowSize(ImVec2(300, 400));
        viewer.render(label.c_str());
    };
    ui.frames(3, draw);
    ImGuiWindow* window = ImGui::FindWindowByName(label.c_str());
    ASSERT_NE(window, nullptr);
    // The image quad: the draw command that samples the off-screen target.
    const filament::Texture* shown = view->currentFrame()->getColorTexture();
    // An inverted box, so the first vertex sets both corners. If no command samples the target it
    // stays inverted, and the ASSERT_LT below stops the test.
    ImVec2 min(1e9f, 1e9f), max(-1e9f, -1e9f);
    for (const ImDrawCmd& cmd : window->DrawList->CmdBuffer) {
        if (cmd.TextureId != shown) {
            continue;
        }
        for (unsigned i = 0; i < cmd.ElemCount; ++i) {
            // A command names a run of the index buffer, and each index there names a vertex.
            const ImVec2 p = window->DrawList->VtxBuffer[window->DrawList->IdxBuffer[int(cmd.IdxOffset + i)]].pos;
            min = ImVec2(std::min(min.x, p.x), std::min(min.y, p.y));
            max = ImVec2(std::max(max.x, p.x), std::max(max.y, p.y));
        }
    }
    ASSERT_LT(min.x, max.x) << "the window shows the off-screen target";
    const float width = max.x - min.x;
    const float height = max.y - min.y;
    EXPECT_NEAR(width, viewer.availableWidth, 1.0f) << "fills the width";
    EXPECT_NEAR(width / height, float(kW) / kH, 0.02f) << "keeps the photograph's aspect";
    // Centred top to bottom: as much room above as below in the area the viewer fills.
    const float top = min.y - window->DC.CursorStartPos.y;
    const float bottom = window->DC.CursorStartPos.y + viewer.availableHeight - max.y;
    EXPECT_NEAR(top, bottom, 1.0f);
    EXPECT_GT(top, 50.0f);

    // The wheel goes to the window under the mouse, so the pointer rests in its middle.
    ui.mouse(ImVec2(150, 200), false);
    // The range is 1 to 3. The 100 tries to leap far past the end, and the 3 after it pushes on
    // from there; the zoom has to stop at the limit each time.
    for (float wheel : {5.0f, 100.0f, 3.0f}) {
        ui.io().MouseWheel = wheel;
        ui.frame(draw);
        ui.io().MouseWheel = 0.0f;
        EXPECT_LE(viewer.zoom, 3.0f);
    }
    EXPECT_FLOAT_EQ(viewer.zoom, 3.0f);
    for (float wheel : {-5.0f, -100.0f}) {
        ui.io().MouseWheel = wheel;
        ui.frame(draw);
        ui.io().MouseWheel = 0.0f;
        EXPECT_GE(viewer.zoom, 1.0f);
    }
    EXPECT_FLOAT_EQ(viewer.zoom, 1.0f);
}

TEST_F(ViewStreetViewerGL, WithoutAnnotationLayersThePlainPhotograph) {
    // The layer itself stays, without items. With nothing to outline, the window samples the
    // photograph's own texture and not the off-screen target.
    notes->items.clear();
    ASSERT_TRUE(viewer.update());
    EXPECT_FALSE(viewer.drawOverlay()) << "no off-screen pass";
    HeadlessUI ui;
    const std::string label = "Street Viewer###window.viewer.street";
    ui.frames(3, [&] { viewer.render(label.c_str()); });
    ImGuiWindow* window = ImGui::FindWindowByName(label.c_str());
    ASSERT_NE(window, nullptr);
    bool photoShown = false;
    for (const ImDrawCmd& cmd : window->DrawList->CmdBuffer) {
        photoShown |= cmd.TextureId == view->dataset()->texture;
    }
    EXPECT_TRUE(photoShown);
}

TEST_F(ViewStreetViewerGL, AGraphNodeSelectedAfterwardsKeepsTheStreetView) {
    ASSERT_TRUE(viewer.update());
    // The node takes the street view's place in the selection, yet the viewer must keep the item
    // it already shows.
    auto* node = add<GraphNodeItem>(captures);
    project->selection().Assign({node});
    project->selection().Update();
    EXPECT_TRUE(viewer.update());
    EXPECT_EQ(viewer.item, item);
}

TEST_F(ViewStreetViewerGL, AnotherFrameReopensTheClosedWindowAtZoomOne) {
    ASSERT_TRUE(viewer.update());
    // Closes and zooms by hand as a user would. An update on the same shot must leave both alone;
    // only a newly selected shot opens the window and sets the zoom back.
    viewer.open = false;
    viewer.zoom = 2.5f;
    EXPECT_TRUE(viewer.update());
    EXPECT_FALSE(viewer.open) << "the same frame keeps the window closed";
    select(addShot(false));
    EXPECT_TRUE(viewer.update());
    EXPECT_TRUE(viewer.open);
    EXPECT_EQ(viewer.zoom, 1.0f);
    // The new shot's focal length is 0, so it gets no off-screen view.
    EXPECT_EQ(view->currentFrame(), nullptr);
    EXPECT_FALSE(viewer.drawOverlay()) << "a shot without a camera shows the plain image";
}
