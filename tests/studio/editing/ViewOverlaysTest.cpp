// What each view's overlays draw, through a recording sink: boxes of the selected objects in their layer's
// colour, the view's name as it is in every language, the stage bands with their labels in the side views, and
// the measure read-out, whose user-edited format falls back to the default when it is not a safe one.
#include "studio/editing/ViewOverlays.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/MeasureHelperSettings.h"
#include "studio/document/ColorRGBA8.h"

#include "studio/document/DocumentTreeObjects.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/TextTable.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using filament::math::double2;
using filament::math::double3;
using filament::math::mat4;
using namespace DocumentTree;
using Tulm::Studio::IntegrationUI::MeasureHelperSettings;
using Tulm::Studio::IntegrationUI::OverlaySink;
using Tulm::Studio::IntegrationUI::RenderViewOverlays;
using Tulm::Studio::IntegrationUI::ViewOverlayContext;

namespace {

// A model that asks for a selection box, unlike the plain FakeModel the first test puts beside it.
// The bounds are a public field, so a test can change them without touching a transform.
class BoxedModel : public FakeModel {
public:
    const std::type_info& typeInfo() const override { return typeid(BoxedModel); }
    // Only declared here, because the factory below names BoxedModel as a template argument and
    // creates one, so it needs the complete class first.
    TypeFactoryBase* typeFactory() const override;
    bool showsSelectionBox() const override { return true; }
    Box contentBounds() const override { return bounds; }

    // A model whose content finished loading has new bounds, with no transform changed.
    Box bounds{double3(0.0), double3(1.0)};
};
class BoxedModelFactory final : public DocumentTypeFactory<BoxedModel, BoxedModelFactory> {
public:
    const char* typeName() const override { return "BoxedModel"; }
    Statable* create() const override { return new BoxedModel(); }
};
TypeFactoryBase* BoxedModel::typeFactory() const {
    return &BoxedModelFactory::instance();
}
// The constant exists for its initialiser: the lambda runs during static initialisation, so the
// type is registered before any test body adds a BoxedModel to a tree. The key must be the same
// typeid that typeInfo() returns.
const bool registeredBoxedModel = [] {
    TypeFactoryRegistry::instance().add(typeid(BoxedModel), &BoxedModelFactory::instance(), "BoxedModel");
    return true;
}();

// One recorded draw call of whichever kind. The sink fills it by position, so the order of the
// fields matters, and fields a call does not supply keep their defaults: x and halfWidth are set
// for boxes only. The unit of y depends on the kind, a world height for a box and a view height in
// pixels for a band.
struct Mark {
    std::string kind;
    std::string text;
    uint32_t color = 0;
    double y = 0.0;
    double x = 0.0;
    double halfWidth = 0.0;
};

// Stands in for the real drawing and keeps the calls in the order they came, which the tests rely
// on when they index the marks.
class RecordingSink : public OverlaySink {
public:
    // Column 3 of the matrix is the box's centre and b[0][0] its scale along x. For a box that is
    // not rotated that scale is half the width: a unit box moved to x = 3 is recorded as x 3,
    // halfWidth 1.
    void box(const mat4& b, uint32_t color) override { marks.push_back({"box", "", color, b[3].y, b[3].x, b[0][0]}); }
    void dropMarker(const double3& p, uint32_t color) override { marks.push_back({"drop", "", color, p.y}); }
    // Answers with a made-up width of 6 for each byte, so no font is needed and the result is the
    // same on every machine: "walls" gives 30.
    float text(const std::string& t, const double2& at, float, uint32_t color, int32_t) override {
        marks.push_back({"text", t, color, at.y});
        return 6.0f * float(t.size());
    }
    void band(double y, uint32_t color, float) override { marks.push_back({"band", "", color, y}); }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Mark& m : marks) {
            if (m.kind == "text") {
                out.push_back(m.text);
            }
        }
        return out;
    }
    std::vector<Mark> of(const std::string& kind) const {
        std::vector<Mark> out;
        for (const Mark& m : marks) {
            if (m.kind == kind) {
                out.push_back(m);
            }
        }
        return out;
    }
    std::vector<Mark> marks;
};

// Gives each test one stage, "floor", with one red layer, "walls", both made current, and a camera
// whose numbers are easy to check by hand.
class Overlays : public TreeFixture {
protected:
    Overlays() {
        screen = new Tulm::Screen(project->context);
        screen->setViewport(0, 0, 200, 100);
        // A front view: orthographic, looking down -z, heights -5 to 5 over the view's 100 pixels.
        filament::Camera* camera = screen->getFilamentCamera();
        // 20 units over 200 pixels and 10 over 100 make 10 pixels a unit both ways, so a height y
        // projects to (y + 5) * 10 pixels from the bottom.
        camera->setProjection(filament::Camera::Projection::ORTHO, -10, 10, -5, 5, 0.1, 100);
        // From z = 20, with the near plane at 0.1 and the far one at 100, the camera sees z from
        // 19.9 down to -80, so objects around the origin are well inside.
        screen->getCamera()->setModelMatrix(mat4::translation(double3(0.0, 0.0, 20.0)));
        stage = addStage(nullptr, "floor");
        // The two limits are the heights the band test expects, and they also appear there as
        // labels.
        stage->setClipRangeY({-0.5f, 3.0f});
        walls = addLayer(stage, LayerType::General, "walls");
        walls->color = {1.0f, 0.0f, 0.0f};
        frame();
        project->selection().setCurrentStage(stage);
        project->selection().setCurrentLayer(walls);
    }
    // The screen was made with the project's context and goes back through it instead of being
    // deleted here.
    ~Overlays() override { project->context->destroy(screen); }
    // Draws one view into a fresh sink, so marks never carry over from an earlier call. The
    // project may be null, which the view-name test uses. The same screen serves whatever view
    // number is passed.
    RecordingSink draw(int32_t view, Project* p) {
        ViewOverlayContext c;
        c.project = p;
        c.screen = screen;
        c.view = view;
        RecordingSink sink;
        RenderViewOverlays(c, sink);
        return sink;
    }

    Tulm::Screen* screen = nullptr;
    Stage* stage = nullptr;
    Layer* walls = nullptr;
};

TEST_F(Overlays, SelectedObjectsGetBoxesInTheirLayerColour) {
    Layer* doors = addLayer(stage, LayerType::General, "doors");
    doors->color = {0.0f, 0.0f, 1.0f};
    auto* a = addItem<BoxedModel>(walls, "a");
    auto* b = addItem<BoxedModel>(doors, "b");
    // Sits in the selection between a and b, so the test also shows that skipping an object does
    // not upset the order or the colours of the boxes after it.
    auto* plain = addItem<FakeModel>(walls, "no box");
    frame();
    // Set before Assign, because the list below mixes items of two layers with a stage.
    project->selection().mixedSelectionAllowed = true;
    project->selection().Assign({a, plain, b, stage});
    frame();
    const std::vector<Mark> boxes = draw(0, project).of("box");
    // An assertion, not an expectation: the lines below index the boxes and must not run on a
    // shorter list.
    ASSERT_EQ(boxes.size(), 2u) << "no box for an object that shows none, nor for a stage";
    EXPECT_EQ(boxes[0].color, Tulm::Studio::IntegrationUI::toRGBA8(1, 0, 0));
    EXPECT_EQ(boxes[1].color, Tulm::Studio::IntegrationUI::toRGBA8(0, 0, 1));
}

// The boxes are kept from frame to frame and culled to the view: whatever changes, the next frame shows it.
TEST_F(Overlays, BoxesFollowEveryChangeInTheNextFrame) {
    using Tulm::Studio::IntegrationUI::toRGBA8;
    auto* a = addItem<BoxedModel>(walls, "a");
    auto* b = addItem<BoxedModel>(walls, "b");
    frame();
    // Puts the two boxes apart, a at x = 0 and b at x = 3, so that each can be told by its x.
    b->setPosition(double3(3.0, 0.0, 0.0));
    project->selection().Assign({a, b});
    frame();
    const uint32_t red = toRGBA8(1, 0, 0), green = toRGBA8(0, 1, 0);
    // What is expected of one box, in world units; the steps list them in the order of the
    // selection.
    struct Shown {
        double x;
        double halfWidth;
        uint32_t color;
    };
    // One change and the boxes it must leave. The steps build on each other, so moving or removing
    // one alters what the later ones should expect. With the camera at x = 12, for example, the
    // view spans 2 to 22: b at 3 is inside, while a, from -5 to -3, is culled.
    struct Step {
        const char* change;
        std::function<void()> apply;
        std::vector<Shown> shown;
    };
    // The front view sees x from -10 to 10.
    const Step steps[] = {
        {"nothing", [] {}, {{0.0, 1.0, red}, {3.0, 1.0, red}}},
        {"an item moved", [&] { a->setPosition(double3(-4.0, 0.0, 0.0)); }, {{-4.0, 1.0, red}, {3.0, 1.0, red}}},
        {"the selection shrank", [&] { project->selection().SelectOnly(b); }, {{3.0, 1.0, red}}},
        {"the selection grew, in its own order",
         [&] {
             // The same two objects in the other order. The boxes must swap too, so a kept list
             // that compares only the members of the selection would fail here.
             project->selection().Assign({b, a});
         },
         {{3.0, 1.0, red}, {-4.0, 1.0, red}}},
        {"the camera moved past both",
         [&] { screen->getCamera()->setModelMatrix(mat4::translation(double3(30.0, 0.0, 20.0))); },
         {}},
        {"the camera moved to see one",
         [&] { screen->getCamera()->setModelMatrix(mat4::translation(double3(12.0, 0.0, 20.0))); },
         {{3.0, 1.0, red}}},
        {"the camera came back",
         [&] { screen->getCamera()->setModelMatrix(mat4::translation(double3(0.0, 0.0, 20.0))); },
         {{3.0, 1.0, red}, {-4.0, 1.0, red}}},
        {"the layer's colour changed",
         [&] {
             // Changes only the layer; neither the items nor the selection are touched, yet both
             // boxes must turn green.
             walls->color = {0.0f, 1.0f, 0.0f};
         },
         {{3.0, 1.0, green}, {-4.0, 1.0, green}}},
        {"an item's content grew",
         [&] { a->bounds.halfExtent = double3(2.0); },
         {{3.0, 1.0, green}, {-4.0, 2.0, green}}},
        {"the layer's node moved, the items' own nodes did not",
         [&] { walls->getNode()->setTransform(mat4::translation(double3(1.0, 0.0, 0.0))); },
         {{4.0, 1.0, green}, {-3.0, 2.0, green}}},
        {"the layer's node moved back",
         [&] { walls->getNode()->setTransform(mat4()); },
         {{3.0, 1.0, green}, {-4.0, 2.0, green}}},
        {"an item left the view", [&] { b->setPosition(double3(50.0, 0.0, 0.0)); }, {{-4.0, 2.0, green}}},
        {"an item came back to the edge",
         [&] { b->setPosition(double3(10.5, 0.0, 0.0)); },
         {{10.5, 1.0, green}, {-4.0, 2.0, green}}},
    };
    // In the last step b sits at 10.5 with half width 1 and covers 9.5 to 11.5. Its centre is
    // outside the view's limit of 10 but its edge is inside, so culling has to go by the box and
    // not by its centre.
    for (const Step& step : steps) {
        step.apply();
        frame();
        // Every view draws in the same frame, each with its own camera: the front view and the right one here.
        for (int32_t view : {2, 3}) {
            // Both view numbers look through the fixture's one screen, so the same boxes are
            // expected of each.
            const std::vector<Mark> boxes = draw(view, project).of("box");
            ASSERT_EQ(boxes.size(), step.shown.size()) << step.change << ", view " << view;
            for (size_t k = 0; k < boxes.size(); ++k) {
                EXPECT_DOUBLE_EQ(boxes[k].x, step.shown[k].x) << step.change << ", box " << k;
                EXPECT_DOUBLE_EQ(boxes[k].halfWidth, step.shown[k].halfWidth) << step.change << ", box " << k;
                EXPECT_EQ(boxes[k].color, step.shown[k].color) << step.change << ", box " << k;
            }
        }
    }
}

// The views share one reading of the selection per frame; the next engine frame reads it again, also for a view
// that has not drawn since the last reading.
TEST_F(Overlays, EveryEngineFrameReadsTheBoxesAgain) {
    using Tulm::Studio::IntegrationUI::toRGBA8;
    auto* a = addItem<BoxedModel>(walls, "a");
    frame();
    project->selection().Assign({a});
    frame();
    // A reference, so the increments below reach the context's own counter. This lets the test
    // begin a new engine frame without calling frame(), which could refresh things by itself.
    uint64_t& clock = project->context->frameCount;
    const uint64_t start = clock;
    ++clock;
    // The first draw under the new count reads the selection, with the layer still red. at(0)
    // throws if no box was drawn, where [] would read past the end.
    ASSERT_EQ(draw(2, project).of("box").at(0).color, toRGBA8(1, 0, 0));
    // Only the colour and the count change before the next draws, so blue can only come from a new
    // reading.
    walls->color = {0.0f, 0.0f, 1.0f};
    ++clock;
    EXPECT_EQ(draw(3, project).of("box").at(0).color, toRGBA8(0, 0, 1)) << "a view new to the reading";
    // View 2 drew red one count earlier and must not show that again, although view 3 has already
    // taken the new reading.
    EXPECT_EQ(draw(2, project).of("box").at(0).color, toRGBA8(0, 0, 1));
    // Puts the real count back for whatever still runs with this context.
    clock = start;
}

TEST_F(Overlays, ViewNamesStayInEveryLanguage) {
    // A reference into the table in use, so the entry added next is what any translated look-up of
    // "Perspective" would find.
    auto& texts = *Tulm::Studio::TextTable::instance().current();
    texts["Perspective"] = "Perspektive";
    // Indexed by the view number: 0 is the perspective view, 1 the top, 2 the front and 3 the
    // right.
    const char* expected[] = {"Perspective", "Top", "Front", "Right"};
    for (int32_t view = 0; view < 4; ++view) {
        const std::vector<std::string> shown = draw(view, nullptr).texts();
        ASSERT_EQ(shown.size(), 1u) << "without a project only the name";
        EXPECT_EQ(shown[0], expected[view]);
    }
    // The table comes from a shared instance, and a leftover entry would reach later tests.
    texts.erase("Perspective");
    // With a project, the stage and layer follow on the next line.
    const std::vector<std::string> shown = draw(0, project).texts();
    // At least three: the name, then stage and layer as two separate texts. More may follow
    // without failing the test.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[1], "floor / ");
    EXPECT_EQ(shown[2], "walls");
}

TEST_F(Overlays, SideViewsBandTheStagesClipRange) {
    Stage* other = addStage(nullptr, "other");
    // A second stage well away from the first. It is never made current, so its bands are the
    // faint ones.
    other->setElevation(10.0f);
    frame();
    for (int32_t view : {0, 1}) {
        EXPECT_TRUE(draw(view, project).of("band").empty()) << view;
    }
    for (int32_t view : {2, 3}) {
        const RecordingSink sink = draw(view, project);
        const std::vector<Mark> bands = sink.of("band");
        // Two bands for each of the two stages, one at either end of its clip range.
        ASSERT_EQ(bands.size(), 4u) << view;
        // The other stage first and faint, then the current one at the projected heights of -0.5 and 3.0.
        EXPECT_EQ(bands[0].color >> 24, 63u);
        // The top byte of the packed colour is its opacity: 255 for the current stage against 63,
        // about a quarter, for the other.
        EXPECT_EQ(bands[2].color >> 24, 255u);
        // By the fixture's scale, (-0.5 + 5) * 10 = 45 and (3 + 5) * 10 = 80.
        EXPECT_NEAR(bands[2].y, 45.0, 1e-6);
        EXPECT_NEAR(bands[3].y, 80.0, 1e-6);
        const std::vector<std::string> texts = sink.texts();
        // The labels carry their sign even when positive. They are looked up anywhere among the
        // texts, since the order of drawing is not the point here.
        for (const char* label : {"-0.50", "+3.00", "+0.0000"}) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label;
        }
    }
}

TEST(MeasureHelperSettings, UnsafeFormatsFallBackToTheDefault) {
    // A format, whether it is accepted, and the text it must give. The check is stricter than
    // printf: "%lf" and "%.f" are valid there but refused here. "%*f" would take its width from an
    // extra argument, and "%s" or "%n" would treat a number as a pointer.
    struct Case {
        const char* format2D;
        bool safe;
        const char* shown;
    } cases[] = {
        {"(%.4f, %.4f)", true, "(1.5000, -2.0000)"},
        {"x=%.1f y=%.1f %%", true, "x=1.5 y=-2.0 %"},
        {"%+08.2e", true, "+1.50e+00"},
        {"%s", false, "(1.5000, -2.0000)"},
        {"%n", false, "(1.5000, -2.0000)"},
        {"%.2f %s", false, "(1.5000, -2.0000)"},
        {"%d", false, "(1.5000, -2.0000)"},
        {"%*f", false, "(1.5000, -2.0000)"},
        {"%lf", false, "(1.5000, -2.0000)"},
        {"%.f", false, "(1.5000, -2.0000)"},
        {"%f %f %f", false, "(1.5000, -2.0000)"},
        {"trailing %", false, "(1.5000, -2.0000)"},
    };
    MeasureHelperSettings settings;
    for (const Case& c : cases) {
        // The 2 is the most conversions allowed, not the exact number: "%+08.2e" uses one and
        // passes, "%f %f %f" uses three and fails.
        EXPECT_EQ(MeasureHelperSettings::isSafeFormat(c.format2D, 2), c.safe) << c.format2D;
        settings.format2D = c.format2D;
        // The flat read-out takes x and the negated z and leaves out y, so (1.5, 9.0, 2.0) becomes
        // 1.5 and -2.0. In the "%+08.2e" case the result is nine characters, wider than the field
        // of 8, so no zeros are added.
        EXPECT_EQ(settings.format(1.5, 9.0, 2.0), c.shown) << c.format2D;
    }
    // Mode 2 shows all three values as they are, without the change of sign, and falls back to its
    // own three-part default.
    settings.displayMode = 2;
    settings.format3D = "%n%n%n";
    EXPECT_EQ(settings.format(1.0, 2.0, 3.0), "(1.0000, 2.0000, 3.0000)");
    settings.displayMode = 3;
    EXPECT_EQ(settings.format(1.0, 2.0, 3.0), "") << "another mode shows nothing";
}

} // namespace
