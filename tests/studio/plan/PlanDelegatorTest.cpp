// The editor's plan delegator on two top-down views: what it gathers per view and into the selection record,
// what its pick claims and picks per tool, the live drags from working copies, the constraints and snaps of the
// pointer, and what tool changes and a project's end leave behind.
#include "PlanFixture.h"

#include "studio/commands/ControlCommands.h"
#include "studio/editing/PickListener.h"
#include "studio/plan/PlanPicking.h"

#include "Tulm/Plan/StateHandler.h"

#include <cmath>

using namespace PlanTests;
using Tulm::InputBits::kAlt;
using Tulm::InputBits::kCtrl;
using Tulm::InputBits::kShift;
namespace Picking = Tulm::Studio::IntegrationUI::PlanPicking;

namespace {

class PlanDelegatorTest : public PlanFixture {};

bool shows(const Tulm::Plan::ViewRecord& record, Item* item) {
    return record.contains(item->getPlanObject());
}

constexpr double kUnit = TopDownViews::kPixelsPerUnit;

} // namespace

TEST_F(PlanDelegatorTest, GatheringFollowsStagesLayersAndSettings) {
    GeometryItem* here = square(0, 0, 2);
    GraphNodeItem* route = node(5, -5);
    Stage* upper = addStage(nullptr, "upper");
    upper->elevation = 3.0f;
    Layer* upperRoutes = addLayer(upper, LayerType::Route, "upper routes");
    GraphNodeItem* above = node(1, -1, upperRoutes);
    Layer* general = addLayer(stage, LayerType::General, "general");
    GraphNodeItem* stray = node(2, -2, general);
    select(route);
    step();
    EXPECT_TRUE(shows(record(0), here));
    EXPECT_TRUE(shows(record(1), here)) << "both views";
    EXPECT_TRUE(shows(record(0), route));
    EXPECT_TRUE(shows(record(0), above)) << "another visible stage";
    EXPECT_EQ(above->planNode()->point.y, 3.0) << "on its stage's plane";
    EXPECT_FALSE(shows(record(0), stray)) << "layers other than shape, symbol and route never reach the plan";
    EXPECT_TRUE(delegator->selected.contains(route->getPlanObject()));
    // A plannable item's screen tests answer from the plan's record of the view.
    const Tulm::Studio::IntegrationUI::ScreenView top{mat4(), 0, views.views[0]};
    EXPECT_TRUE(route->isOnScreen(top));
    EXPECT_FALSE(stray->isOnScreen(top));

    global->SetFlag("stage.lock");
    select(above);
    step();
    EXPECT_FALSE(shows(record(0), above)) << "stage.lock: only the current stage";
    EXPECT_FALSE(delegator->selected.contains(above->getPlanObject()));
    global->ClearFlag("stage.lock");

    // Each "layer.visible.*" setting: its layers' objects are shown nowhere, its selected ones still gathered into
    // the selection, and the other two types shown as before.
    POIItem* label = poi(-6, 6);
    select(here);
    select(label);
    const struct {
        int type;
        Item* item;
    } hidden[] = {{LayerType::Shape, here}, {LayerType::Symbol, label}, {LayerType::Route, route}};
    for (const auto& c : hidden) {
        global->preference->layerVisible[size_t(c.type - 1)] = false;
        step();
        for (const auto& other : hidden) {
            EXPECT_EQ(shows(record(0), other.item), other.type != c.type) << "type " << c.type << " hidden";
            EXPECT_TRUE(delegator->selected.contains(other.item->getPlanObject())) << "type " << c.type << " hidden";
        }
        global->preference->layerVisible[size_t(c.type - 1)] = true;
    }

    routes->setVisible(false);
    step();
    EXPECT_FALSE(shows(record(0), route)) << "a hidden layer";
    routes->setVisible(true);

    // Without a current layer nothing is gathered and nothing is picked.
    project->selection().setCurrentLayer(nullptr);
    plan->update();
    plan->endFrame();
    EXPECT_TRUE(delegator->selected.objects.empty());
    global->interactionMode = 1;
    EXPECT_FALSE(deliverAt(PickEvent::HOVER_MOVE, 0, 0));
    global->interactionMode = 0;
}

TEST_F(PlanDelegatorTest, PickingPerTool) {
    GeometryItem* under = square(-1, -1, 2); // world x -1..1, z -1..1
    POIItem* label = poi(0, 0);              // its text box: x -1..1, z -0.25..0.25
    step();
    // A click over a label and a shape takes the label: labels are tried first.
    EXPECT_TRUE(deliverAt(PickEvent::TAP, 0, 0));
    EXPECT_EQ(delegator->tap.primary.label, label->label());
    EXPECT_EQ(delegator->tap.primary.body, 0);
    // The editor's pick listener selects the item of what the plan's tap picked; with Shift it toggles it.
    Tulm::Studio::PickListener::Apply(project, plan, false, false);
    EXPECT_EQ(project->selection().selected().size(), 1u);
    EXPECT_TRUE(project->selection().selected().contains(label));
    Tulm::Studio::PickListener::Apply(project, plan, true, false);
    EXPECT_TRUE(project->selection().selected().empty());
    // Elsewhere in the shape it takes the shape; over empty ground nothing, and the plan does not claim it.
    EXPECT_TRUE(deliverAt(PickEvent::TAP, 0.5, -0.8));
    EXPECT_EQ(delegator->tap.primary.shape, under->shape());
    EXPECT_FALSE(deliverAt(PickEvent::TAP, 10, 10));
    EXPECT_EQ(delegator->tap.primary.object, nullptr);
    select(label);
    Tulm::Studio::PickListener::Apply(project, plan, false, false);
    EXPECT_TRUE(project->selection().selected().empty()) << "a click the plan took over nothing clears";

    // Of two overlapping shapes, the one gathered later.
    GeometryItem* later = square(0, -1, 2); // world x 0..2, z -1..1
    step();
    deliverAt(PickEvent::TAP, 0.5, -0.8);
    EXPECT_EQ(delegator->tap.primary.shape, later->shape());

    // With Alt, elements: a graph node's vertex before a shape's vertex at the same place.
    GraphNodeItem* corner = node(1, 1); // the first square's corner
    step();
    hold(kAlt);
    deliverAt(PickEvent::TAP, 1, 1);
    EXPECT_EQ(delegator->tap.primary.node, corner->planNode());
    EXPECT_EQ(delegator->tap.primary.vertex, 0);
    hold(0);

    // Shape editing: a segment where no vertex is near; a vertex within the radius wins over a segment of any
    // shape, even one tried earlier.
    global->interactionMode = 6;
    step();
    deliverAt(PickEvent::HOVER_MOVE, 2, 0);
    EXPECT_EQ(delegator->hover.primary.shape, later->shape());
    EXPECT_GE(delegator->hover.primary.segment, 0);
    deliverAt(PickEvent::HOVER_MOVE, 1, 0.95); // on the later square's top edge, beside the first one's corner
    EXPECT_EQ(delegator->hover.primary.shape, under->shape());
    EXPECT_GE(delegator->hover.primary.vertex, 0);
    EXPECT_EQ(delegator->hover.primary.segment, -1);

    // Tools whose own handlers take the events: the plan claims nothing.
    for (int32_t tool : {8, 9, 100, 101}) {
        global->interactionMode = tool;
        step();
        EXPECT_FALSE(deliverAt(PickEvent::HOVER_MOVE, 0, 0)) << tool;
        EXPECT_FALSE(deliverAt(PickEvent::PRESS, 0, 0)) << tool;
        EXPECT_FALSE(deliverAt(PickEvent::TAP, 0, 0)) << tool;
    }
    // The drawing tools and the POI tool take every event that meets the stage plane.
    for (int32_t tool : {1, 2, 3, 4, 5, 7}) {
        global->interactionMode = tool;
        EXPECT_TRUE(deliverAt(PickEvent::HOVER_MOVE, 15, 10)) << tool;
    }
    global->interactionMode = 0;
}

TEST_F(PlanDelegatorTest, SpaceSuspendsTheDrawingToolsAndRectSelectsInNavigation) {
    global->interactionMode = 2;
    hold(0, true);
    step();
    EXPECT_FALSE(deliverAt(PickEvent::PRESS, 0, 0)) << "Space held with the rectangle tool: the camera's";
    EXPECT_TRUE(plan->stateHandler->suspended);
    EXPECT_FALSE(plan->stateHandler->rectSelecting);
    global->interactionMode = 0;
    step();
    EXPECT_TRUE(plan->stateHandler->rectSelecting);
    EXPECT_FALSE(plan->stateHandler->suspended);
    EXPECT_TRUE(deliverAt(PickEvent::PRESS, 15, 10)) << "every event, for the rubber band";
    hold(0);
}

TEST_F(PlanDelegatorTest, ADragMovesSelectedObjectsFromTheirWorkingCopies) {
    GeometryItem* moved = square(0, 0, 2); // world x 0..2, z -2..0
    GeometryItem* other = square(5, 0, 2);
    step();
    // A drag that begins on an unselected object takes nothing and moves nothing.
    EXPECT_FALSE(deliverAt(PickEvent::PRESS, 1, -1));
    deliverAt(PickEvent::DRAG, 2, -1);
    step();
    EXPECT_EQ(moved->shape()->vertex(0), ground(0, 0));
    deliverAt(PickEvent::RELEASE, 2, -1);
    step();

    select(moved);
    step();
    ASSERT_TRUE(deliverAt(PickEvent::PRESS, 1, -1));
    step();
    for (double x : {1.5, 2.5, 4.0}) {
        deliverAt(PickEvent::DRAG, x, -1);
        step();
        // Each frame moves by the whole delta since the drag began, from the copy taken at its start.
        EXPECT_EQ(rounded(moved->shape()->vertex(0)), rounded(ground(x - 1.0, 0))) << x;
    }
    EXPECT_EQ(other->shape()->vertex(0), ground(5, 0)) << "not selected, not moved";
    // The release records the move and empties the working copies; undo puts the object back.
    deliverAt(PickEvent::RELEASE, 4, -1);
    step();
    flush();
    EXPECT_EQ(rounded(moved->shape()->vertex(0)), rounded(ground(3, 0)));
    EXPECT_TRUE(plan->clones.empty());
    EXPECT_EQ(plan->clonePool.liveCount(), 0u);
    EXPECT_EQ(entries(), 1);
    undo();
    EXPECT_EQ(rounded(moved->shape()->vertex(0)), rounded(ground(0, 0)));

    // Ctrl: the object stays and the copy of its copy moves.
    hold(kCtrl);
    deliverAt(PickEvent::PRESS, 1, -1);
    step();
    deliverAt(PickEvent::DRAG, 3, -1);
    step();
    EXPECT_EQ(moved->shape()->vertex(0), ground(0, 0));
    Object* duplicate = delegator->duplicateOf(moved->shape());
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(rounded(duplicate->vertex(0)), rounded(ground(2, 0)));
    deliverAt(PickEvent::RELEASE, 3, -1);
    step();
    flush();
    ASSERT_EQ(shapesIn().size(), 3u) << "the copy is made";
    EXPECT_EQ(moved->shape()->vertex(0), ground(0, 0));
    undo();
    EXPECT_EQ(shapesIn().size(), 2u);
    hold(0);
    select(moved);
    step();

    // Shift: along x or z through the start, whichever the pointer is nearer on screen.
    hold(kShift);
    deliverAt(PickEvent::PRESS, 1, -1);
    step();
    deliverAt(PickEvent::DRAG, 3, -1.4);
    step();
    EXPECT_EQ(rounded(moved->shape()->vertex(0)), rounded(ground(2, 0))) << "along x";
    deliverAt(PickEvent::DRAG, 1.3, -4);
    step();
    EXPECT_EQ(rounded(moved->shape()->vertex(0)), rounded(ground(0, 3))) << "along z";
    deliverAt(PickEvent::RELEASE, 1.3, -4);
    step();
    hold(0);
}

TEST_F(PlanDelegatorTest, ADraggedNodeLandsOnTheNodeUnderIt) {
    GraphNodeItem* dragged = node(0, 0);
    GraphNodeItem* target = node(3, 0);
    select(dragged);
    step();
    ASSERT_TRUE(deliverAt(PickEvent::PRESS, 0, 0));
    step();
    deliverAt(PickEvent::DRAG, 2.8, -0.2); // about 5.7 pixels from the target
    step();
    EXPECT_EQ(dragged->planNode()->point, target->planNode()->point);
    EXPECT_EQ(delegator->drag.secondary.node, target->planNode());
    // Dropped on it, the dragged node takes its place; undo brings both back.
    deliverAt(PickEvent::RELEASE, 2.8, -0.2);
    step();
    flush();
    EXPECT_TRUE(target->isRemoved());
    EXPECT_EQ(rounded(dragged->planNode()->point), rounded(double3(3, 0, 0)));
    undo();
    EXPECT_FALSE(target->isRemoved());
    EXPECT_EQ(dragged->planNode()->point, double3(0.0));
}

TEST_F(PlanDelegatorTest, DrawingAndStampingSnapWithinTheirRadii) {
    GeometryItem* room = square(10, 0, 4); // its centroid at world (12, 0, -2)
    stage->defaultPOILayer = layer;
    for (double scale : {1.0, 2.0}) {
        pixelScale = scale;
        // Shape drawing with three vertices: within 16 pixels (times the pixel scale) of the first vertex the
        // pointer closes the shape on it.
        global->interactionMode = 1;
        step();
        Tulm::Plan::Shape& preview = *delegator->drawing.preview(1);
        preview.clear();
        const double3 v[3] = {ground(0, 0), ground(4, 0), ground(4, 4)};
        Tulm::Impl::Feature::appendSegment(preview.feature, Tulm::Impl::SegmentType::Polyline, v, 3);
        deliverAt(PickEvent::HOVER_ENTER, (16.0 * scale - 0.5) / kUnit, 0);
        step();
        EXPECT_EQ(delegator->seenHover.current().pointerPoint, ground(0, 0)) << scale;
        deliverAt(PickEvent::HOVER_MOVE, (16.0 * scale + 0.5) / kUnit, 0);
        step();
        EXPECT_NE(delegator->seenHover.current().pointerPoint, ground(0, 0)) << scale;
        preview.clear();

        // POI stamping: within 8 pixels of the linkable shape's position the POI lands on it.
        global->interactionMode = 7;
        step();
        deliverAt(PickEvent::HOVER_ENTER, 15, 10);
        step();
        deliverAt(PickEvent::HOVER_MOVE, 12 + (8.0 * scale - 0.5) / kUnit, -2);
        step();
        EXPECT_EQ(delegator->seenFocus.primary.shape, room->shape()) << scale;
        EXPECT_EQ(rounded(delegator->seenHover.current().pointerPoint), rounded(double3(12, 0, -2))) << scale;
        deliverAt(PickEvent::HOVER_MOVE, 12 + (8.0 * scale + 0.5) / kUnit, -2);
        step();
        EXPECT_NE(rounded(delegator->seenHover.current().pointerPoint), rounded(double3(12, 0, -2))) << scale;
        global->interactionMode = 0;
        step();
    }
    pixelScale = 1.0;
}

TEST_F(PlanDelegatorTest, ShiftDrawsInStepsOf45Degrees) {
    global->interactionMode = 1;
    step();
    Tulm::Plan::Shape& preview = *delegator->drawing.preview(1);
    const double3 origin(0.0);
    Tulm::Impl::Feature::appendSegment(preview.feature, Tulm::Impl::SegmentType::Polyline, &origin, 1);
    hold(kShift);
    deliverAt(PickEvent::HOVER_ENTER, 3, -1.2); // 21.8 degrees: onto the x axis
    step();
    EXPECT_EQ(rounded(delegator->seenHover.current().pointerPoint), rounded(double3(3, 0, 0)));
    EXPECT_EQ(delegator->seenHover.edit.constraints & 3, Picking::ON_LINE);
    deliverAt(PickEvent::HOVER_MOVE, 3, -2.4); // 38.7 degrees: onto the 45 degree line
    step();
    const double3 p = delegator->seenHover.current().pointerPoint;
    EXPECT_NEAR(p.x, -p.z, 1e-9);
    EXPECT_NEAR(p.x, (3.0 + 2.4) / 2.0, 1e-9);
    hold(0);
    deliverAt(PickEvent::HOVER_MOVE, 3, -2.4);
    step();
    EXPECT_EQ(rounded(delegator->seenHover.current().pointerPoint), rounded(double3(3, 0, -2.4))) << "free";
    preview.clear();
}

TEST_F(PlanDelegatorTest, ADraggedVertexSnapsToTheCrossingsOfItsGuides) {
    // A ring of five; vertex 1 at (4, 0) has the lines of edges 4, 0, 1 and 2 as guides.
    GeometryItem* ring = addShape(GeometryTests::polygon({{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}}));
    global->interactionMode = 6;
    step();
    hold(kShift);
    ASSERT_TRUE(deliverAt(PickEvent::PRESS, 4, 0));
    ASSERT_EQ(delegator->drag.primary.vertex, 1);
    step();
    deliverAt(PickEvent::DRAG, 6, 0.5);
    step();
    const Tulm::Plan::SnapGeometry& guides = delegator->drag.edit.points;
    ASSERT_EQ(guides.lines.size(), 4u);
    ASSERT_EQ(guides.crossings.size(), 6u);
    // The x axis (edge 0) and the line of edge 2 cross at (9.5, 0, 0): near it the vertex lands there.
    deliverAt(PickEvent::DRAG, 9.4, -0.1);
    step();
    EXPECT_EQ(delegator->drag.edit.snap.kind, 1u);
    EXPECT_EQ(rounded(ring->shape()->vertex(1)), rounded(double3(9.5, 0, 0)));
    // Near only one line, it slides along that line.
    deliverAt(PickEvent::DRAG, 7, 0.1);
    step();
    EXPECT_EQ(delegator->drag.edit.snap.kind, 2u);
    EXPECT_EQ(rounded(ring->shape()->vertex(1)), rounded(double3(7, 0, 0)));
    deliverAt(PickEvent::RELEASE, 7, 0.1);
    step();
    hold(0);
    flush();
    EXPECT_EQ(rounded(ring->shape()->vertex(1)), rounded(double3(7, 0, 0))) << "where it was dropped";
    undo();
    EXPECT_EQ(ring->shape()->vertex(1), ground(4, 0));
}

TEST_F(PlanDelegatorTest, LeavingADrawingToolCancelsItsDrawingInOneEntry) {
    global->interactionMode = 1;
    step();
    global->interactionMode = 0;
    step();
    flush();
    EXPECT_EQ(entries(), 0) << "an empty preview records nothing";

    global->interactionMode = 1;
    step();
    Tulm::Plan::Shape& preview = *delegator->drawing.preview(1);
    const double3 v[2] = {ground(0, 0), ground(2, 0)};
    Tulm::Impl::Feature::appendSegment(preview.feature, Tulm::Impl::SegmentType::Polyline, v, 2);
    global->interactionMode = 0;
    step();
    flush();
    EXPECT_EQ(preview.vertexCount(), 0);
    EXPECT_EQ(entries(), 1) << "the cancel and the mode change are one entry";
    undo();
    EXPECT_EQ(preview.vertexCount(), 2);
    EXPECT_EQ(global->interactionMode, 1) << "undo brings the drawing back with its tool";
    step();
    flush();
    EXPECT_EQ(entries(), 1) << "and it is not cancelled again";
    EXPECT_EQ(preview.vertexCount(), 2);
    preview.clear();
    global->interactionMode = 0;
    step();
}

TEST_F(PlanDelegatorTest, AProjectsEndLeavesNothingOfItInThePlan) {
    // The POI tool's preview shows a text the project keeps.
    global->interactionMode = 7;
    step();
    EXPECT_EQ(delegator->drawing.labelPreview.text, &project->label);

    // Another project, dragged in, then disposed mid-drag.
    auto* other = new Project();
    other->context = sharedContext();
    other->root = other->create<StageGroup>("root");
    auto* otherStage = other->create<Stage>("s");
    otherStage->setGroup(other->root);
    other->root->members.push_back(otherStage);
    other->root->pendingFlags |= StageGroup::MembersChanged;
    auto* otherLayer = other->create<Layer>("shapes");
    otherLayer->setLayerType(LayerType::Shape);
    otherLayer->stage = otherStage;
    otherStage->layers.push_back(otherLayer);
    otherStage->pendingFlags |= Stage::LayersChanged;
    auto* shape = other->create<GeometryItem>("g");
    shape->setLayer(otherLayer);
    otherLayer->items.push_back(shape);
    otherLayer->pendingFlags |= Layer::ItemsChanged;
    shape->shape()->feature = GeometryTests::square(0, 0, 2);
    shape->shape()->flags |= Object::CHANGED;
    other->plan = plan;
    other->selection().Update();
    other->update();
    other->selection().setCurrentStage(otherStage);
    other->selection().setCurrentLayer(otherLayer);
    other->selection().Add(shape);
    global->SetProject(other);
    global->interactionMode = 0;
    plan->update();
    plan->endFrame();
    ASSERT_TRUE(record(0).contains(shape->shape()));
    ASSERT_TRUE(delegator->selected.contains(shape->shape()));
    ASSERT_TRUE(deliverAt(PickEvent::PRESS, 1, -1));
    plan->update();
    plan->endFrame();
    deliverAt(PickEvent::DRAG, 2, -1);
    plan->update();
    plan->endFrame();
    ASSERT_EQ(delegator->drag.primary.shape, shape->shape());

    global->interactionMode = 7;
    plan->update();
    Project::dispose(other);
    global->SetProject(project);
    for (Tulm::Plan::Delegator::Channel* channel :
         {&delegator->drag, &delegator->focus, &delegator->hover, &delegator->tap}) {
        EXPECT_EQ(channel->primary.object, nullptr);
        EXPECT_EQ(channel->secondary.object, nullptr);
    }
    EXPECT_TRUE(plan->clones.empty());
    EXPECT_EQ(delegator->drawing.labelPreview.text, nullptr) << "no text of the closed project";
    // The drag's later events and frames find nothing of it (the sanitizer build checks).
    deliverAt(PickEvent::DRAG, 3, -1);
    step();
    deliverAt(PickEvent::RELEASE, 3, -1);
    step();
    EXPECT_EQ(delegator->drawing.labelPreview.text, &project->label) << "the open project's text";
    global->interactionMode = 0;
    step();
}
