/*
 * Tests the rotation of plan objects, first through the command that transforms several of them
 * and then through the slider panel that creates such commands. Two small item types wrap real
 * plan objects, so that the command has points and anchors to work on. The drag tests draw the
 * panel frame by frame and flush the manager in between. From one frame to the next the panel
 * state keeps the open command and its pool generation, and the later tests take that command away
 * in the middle of a drag.
 */
#include "studio/commands/RotatePanel.h"

#include "studio/commands/CommandPlanObjectTransformMultiple.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/PlanOwner.h"

#include "CommandFixture.h"
#include "Tulm/UI/HeadlessUI.h"

#include <imgui.h>

#include <cmath>

using namespace CommandTests;

namespace {

// A plannable item drawn as a real plan shape: a box from lo to hi.
class ShapeItem : public ItemPlannable {
public:
    // The plan object is a member of the item it is tied to here, so neither outlives the other.
    ShapeItem() {
        itemType = ItemType::Geometry;
        setOwnerItem(shape, this);
    }
    const std::type_info& typeInfo() const override { return typeid(ShapeItem); }
    TypeFactoryBase* typeFactory() const override;
    const Tulm::Plan::Object* getPlanObject() const override { return &shape; }
    Tulm::Plan::Object* getPlanObject() override { return &shape; }
    // Clears the old feature first, so a second call replaces the box. Only the two corners are
    // stored, as a point set with lo first, which is enough to give the shape its extent.
    void setBox(double3 lo, double3 hi) {
        shape.feature = {};
        const double3 corners[2] = {lo, hi};
        Tulm::Impl::Feature::appendSegment(shape.feature, Tulm::Impl::SegmentType::PointSet, corners, 2);
        shape.flags |= Tulm::Plan::Object::CHANGED;
    }

    Tulm::Plan::Shape shape;
};

class ShapeItemFactory final : public DocumentTypeFactory<ShapeItem, ShapeItemFactory> {
public:
    const char* typeName() const override { return "ShapeItem"; }
    Statable* create() const override { return new ShapeItem(); }
};

// Defined after the factory because each needs the other: the factory creates a complete
// ShapeItem, and this returns the factory's instance.
TypeFactoryBase* ShapeItem::typeFactory() const { return &ShapeItemFactory::instance(); }

// The initializer does the work: it registers the type during static initialization, before a test
// runs. The value itself is not used.
const bool registeredShapeItem = [] {
    TypeFactoryRegistry::instance().add(typeid(ShapeItem), &ShapeItemFactory::instance(), "ShapeItem");
    return true;
}();

// A label item whose plan object is a real plan label.
class LabelItem : public ItemPlannable {
public:
    LabelItem() {
        itemType = ItemType::POI;
        setOwnerItem(label, this);
    }
    const std::type_info& typeInfo() const override { return typeid(LabelItem); }
    TypeFactoryBase* typeFactory() const override;
    const Tulm::Plan::Object* getPlanObject() const override { return &label; }
    Tulm::Plan::Object* getPlanObject() override { return &label; }

    Tulm::Plan::Label label;
};

class LabelItemFactory final : public DocumentTypeFactory<LabelItem, LabelItemFactory> {
public:
    const char* typeName() const override { return "LabelItem"; }
    Statable* create() const override { return new LabelItem(); }
};

TypeFactoryBase* LabelItem::typeFactory() const { return &LabelItemFactory::instance(); }

const bool registeredLabelItem = [] {
    TypeFactoryRegistry::instance().add(typeid(LabelItem), &LabelItemFactory::instance(), "LabelItem");
    return true;
}();

using Multiple = CommandPlanObjectTransformMultiple;

class PlanTransform : public CommandFixture {
protected:
    ShapeItem* addShape(double3 lo, double3 hi) {
        auto* item = addItem<ShapeItem>(layer);
        item->setBox(lo, hi);
        return item;
    }
};

// The rotate panel in a menu-like window, as the plannable context menu draws it, with the pointer on the slider.
class RotatePanelDrag : public PlanTransform {
protected:
    // One frame: the pointer at `degrees` on the slider (NaN: where it was), pressed or not.
    void frame(float degrees, bool pressed) {
        // The slider's rectangle is known only after the panel was drawn once, so a test's first
        // frame passes NaN and leaves the pointer alone.
        if (!std::isnan(degrees)) {
            const float* rect = state.sliderRect;
            // The slider maps its width less the grab and its padding onto -90 to 90.
            const float grab = ImGui::GetStyle().GrabMinSize;
            // With a width of 194 and a grab of 10, 180 pixels would be usable, one per degree,
            // and 30 degrees would lie 2 + 5 + 120 = 127 pixels from the left edge.
            const float usable = rect[2] - 2.0f * 2.0f - grab;
            ui.io().MousePos = ImVec2(rect[0] + 2.0f + grab * 0.5f + (degrees + 90.0f) / 180.0f * usable,
                                      rect[1] + rect[3] * 0.5f);
        }
        ui.io().MouseDown[0] = pressed;
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::SetNextWindowSize(ImVec2(300, 100));
            ImGui::Begin("Rotate", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
            // Raised again ahead of the panel in each frame, with finishFrame() after the panel.
            // Keep this order: the drag tests expect the command to stay open while the button is
            // down and to be closed in the frame that finds it up.
            state.sliderReleased = true;
            RenderRotatePanel(state, project->selection(), manager);
            state.finishFrame();
            ImGui::End();
        });
    }

    HeadlessUI ui;
    RotatePanelState state;
};

// Moves the pivot to the origin, turns about the negative y axis and moves back. The point (1, 0,
// 0) turned by 45 degrees about (2, 0, 0) ends at x = 2 - 0.707 = 1.293.
double3 rotatedAboutY(double3 p, double3 pivot, double degrees) {
    const mat4 r = mat4::rotation(degrees / 180.0 * M_PI, double3(0.0, -1.0, 0.0));
    return (r * double4(p - pivot, 1.0)).xyz + pivot;
}

void expectNear(double3 a, double3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    EXPECT_NEAR(a.z, b.z, 1e-6);
}

} // namespace

TEST_F(PlanTransform, PivotsByMode) {
    ShapeItem* a = addShape(double3(4.0, 0.0, 0.0), double3(5.0, 0.0, 2.0));
    ShapeItem* b = addShape(double3(6.0, 0.0, 0.0), double3(8.0, 0.0, 0.0));
    const std::vector<Identifiable*> both{a, b};
    // The boxes span 4 to 5 and 6 to 8 in x. Mode 0 turns each about its own centre, 4.5 and 7;
    // mode 1 gives both the mean of the centres, (4.5 + 7) / 2 = 5.75; mode 2 gives both the
    // centre of the common box from 4 to 8, which is 6.
    struct Case {
        int mode;
        double x0;
        double x1;
    } cases[] = {{0, 4.5, 7.0}, {1, 5.75, 5.75}, {2, 6.0, 6.0}};
    for (const Case& c : cases) {
        Multiple command(both, mat4(), c.mode);
        ASSERT_EQ(command.entries().size(), 2u);
        EXPECT_DOUBLE_EQ(command.entries()[0].pivot.x, c.x0) << c.mode;
        EXPECT_DOUBLE_EQ(command.entries()[1].pivot.x, c.x1) << c.mode;
    }
}

TEST_F(PlanTransform, MixedSelectionsLeaveOutEdgesAndAnchoredLabels) {
    ShapeItem* shape = addShape(double3(0.0), double3(2.0, 0.0, 2.0));
    auto* poi = addItem<LabelItem>(layer);
    // This label hangs on the shape by its anchor, so its place already follows the shape. The
    // loose one has no anchor and needs an entry of its own.
    poi->label.anchor.attachOffset(&shape->shape, double3(1.0, 0.0, 1.0));
    auto* loose = addItem<LabelItem>(layer);
    auto* edge = addItem<GraphEdgeItem>(layer);
    auto* otherEdge = addItem<GraphEdgeItem>(layer);
    // The edge does have a plan object, so its absence from the mixed entries below is not due to
    // a null pointer.
    ASSERT_NE(edge->getPlanObject(), nullptr);

    Multiple mixed(std::vector<Identifiable*>{shape, poi, loose, edge}, mat4(), 0);
    EXPECT_FALSE(mixed.sameClass);
    ASSERT_EQ(mixed.entries().size(), 2u);
    EXPECT_EQ(mixed.entries()[0].object, shape->getPlanObject());
    EXPECT_EQ(mixed.entries()[1].object, loose->getPlanObject());

    // In a selection of nothing but edges they are kept, unlike in the mixed one above.
    Multiple edges(std::vector<Identifiable*>{edge, otherEdge}, mat4(), 0);
    EXPECT_TRUE(edges.sameClass);
    EXPECT_EQ(edges.entries().size(), 2u);
}

TEST_F(PlanTransform, MergesOnlyTheSameEntries) {
    ShapeItem* a = addShape(double3(0.0), double3(1.0));
    ShapeItem* b = addShape(double3(3.0), double3(4.0));
    const mat4 step = mat4::rotation(0.25, double3(0.0, -1.0, 0.0));
    auto* first = pool.create<Multiple>(std::vector<Identifiable*>{a}, step, 0);
    auto* same = pool.create<Multiple>(std::vector<Identifiable*>{a}, step, 0);
    auto* other = pool.create<Multiple>(std::vector<Identifiable*>{b}, step, 0);
    EXPECT_FALSE(first->merge(other));
    EXPECT_FALSE(first->merge(nullptr));
    EXPECT_TRUE(first->merge(same));
    // Two steps of 0.25 make one rotation of 0.5 radians. The refused merges must have left the
    // matrix alone, or it would not match.
    const mat4 twice = step * step;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(first->matrix[c][r], twice[c][r], 1e-12);
        }
    }
    // These commands were created straight in the pool and never pushed, so the test has to
    // release them itself.
    pool.release(first);
    pool.release(same);
    pool.release(other);
}

TEST_F(RotatePanelDrag, ThirtyThenFortyFiveIsOneEntryOfFortyFive) {
    ShapeItem* a = addShape(double3(1.0, 0.0, 0.0), double3(3.0, 0.0, 0.0));
    project->selection().Add(a);
    const double3 start = a->shape.vertex(0);

    frame(NAN, false); // lays the slider out
    // The pointer moves in whole pixels, about 1.1 degrees each.
    frame(30.0f, true);
    manager.flush();
    EXPECT_NEAR(state.sliderDegrees, 30.0f, 1.1f);
    frame(45.0f, true);
    manager.flush();
    EXPECT_NEAR(state.sliderDegrees, 45.0f, 1.1f);
    // The pointer lands on whole pixels, so the angle really reached is read back. This has to
    // happen before the button is let go, which sets the slider to 0 again.
    const double degrees = state.sliderDegrees;
    frame(NAN, false); // let go
    manager.flush();

    EXPECT_FALSE(state.commandOpen);
    EXPECT_EQ(state.sliderDegrees, 0.0f);
    ASSERT_EQ(manager.history().count(), 1);
    EXPECT_STREQ(manager.history().command(0)->name(), "Object - Transform (Multiple)");
    // The start point is turned once by the final angle about the middle of the box, x = 2. Had
    // the two drag frames added up, the angle would be near 75 degrees instead of 45.
    expectNear(a->shape.vertex(0), rotatedAboutY(start, double3(2.0, 0.0, 0.0), degrees));
    undo();
    expectNear(a->shape.vertex(0), start);
}

TEST_F(RotatePanelDrag, ACommandTheHistoryReleasedIsNeverWritten) {
    ShapeItem* a = addShape(double3(1.0, 0.0, 0.0), double3(3.0, 0.0, 0.0));
    project->selection().Add(a);
    frame(NAN, false);
    frame(20.0f, true);
    manager.flush();
    // Kept for comparing addresses later, after the command itself is gone.
    auto* pushed = state.command;
    ASSERT_NE(pushed, nullptr);

    // Mid-drag the user undoes it and makes another edit: the history lets the rotation go, and the slot is
    // handed to the next command.
    undo();
    manager.push<RecordingCommand>(nullptr, 1);
    manager.flush();
    // A live slot alone proves nothing, as it may hold another command by now. Only slot and
    // generation together identify the one that was pushed.
    EXPECT_FALSE(pool.isLive(pushed) && pool.generation(pushed) == state.commandGeneration);
    // Fills the freed slot on purpose, so that a write through the panel's old pointer would land
    // in this command.
    auto* occupant = pool.create<RecordingCommand>(nullptr, 2);
    EXPECT_EQ(static_cast<void*>(occupant), static_cast<void*>(pushed));

    frame(40.0f, true);
    manager.flush();
    EXPECT_EQ(occupant->number, 2); // the new occupant is untouched
    EXPECT_NE(static_cast<void*>(state.command), static_cast<void*>(occupant));
    // The recording command and the new rotation that the panel started for the rest of the drag.
    EXPECT_EQ(manager.history().count(), 2);
    frame(NAN, false);
    pool.release(occupant);
}

TEST_F(RotatePanelDrag, AClearedHistoryMidDragStartsANewCommand) {
    ShapeItem* a = addShape(double3(1.0, 0.0, 0.0), double3(3.0, 0.0, 0.0));
    project->selection().Add(a);
    frame(NAN, false);
    frame(10.0f, true);
    manager.flush();
    manager.clear(); // the project was replaced under the drag
    // The state still holds the old pointer here; it is only compared with the pool's slots, not
    // followed.
    EXPECT_FALSE(pool.isLive(state.command));
    frame(30.0f, true);
    EXPECT_TRUE(pool.isLive(state.command));
    manager.flush();
    // The clear emptied the history, so the one entry is the rotation begun by the frame at 30
    // degrees.
    EXPECT_EQ(manager.history().count(), 1);
    frame(NAN, false);
}
