// Screen picking on plain values, and the item nodes' lock rules and visits.
#include "studio/document/ScreenPick.h"

#include "DocumentTreeObjects.h"
#include "studio/document/DocumentFlags.h"

#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/SceneVisitor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace DocumentTree;

namespace Document = Tulm::Studio::IntegrationUI;

namespace {

// Identity projection: an origin-relative point (x, y, z) lands on pixel (x, y). The ray looks down -z from the
// pointer.
PickRay rayAt(double x, double y, double3 origin = double3(0.0)) {
    PickRay ray;
    ray.cameraPosition = origin;
    ray.windowFromRelative = mat4(1.0);
    ray.x = x;
    ray.y = y;
    ray.relativeNear = double3(x, y, 10.0);
    ray.relativeDirection = double3(0.0, 0.0, -1.0);
    return ray;
}

// A pick query over one ray, as the pick visitor hands it to a candidate.
struct RayQuery {
    explicit RayQuery(const PickRay& ray) {
        context.record.rayD = ray;
        query.context = &context;
    }
    Tulm::PickContext context;
    Tulm::PickQuery query;
};

bool pickNode(Document::ItemNode* node, RayQuery& pick, float* distance) {
    const mat4 box = node->worldBox();
    return node->pick(pick.query, &box, distance);
}

} // namespace

TEST(ScreenPick, PointRadiusScalesWithThePixelScale) {
    const double3 origin(1.0e6, 0.0, -4.0e6); // far project coordinates, kept precise by the origin
    PickRay ray = rayAt(0.0, 0.0, origin);
    ray.pixelScale = 2.0;
    double d = -1.0;
    EXPECT_TRUE(pickPointOnScreen(ray, origin + double3(15.9, 0.0, 0.0), &d, 8.0));
    EXPECT_NEAR(d, 15.9 * 15.9, 1e-6);
    d = -1.0;
    EXPECT_FALSE(pickPointOnScreen(ray, origin + double3(16.0, 0.0, 0.0), &d, 8.0));
    EXPECT_EQ(d, -1.0); // written only on acceptance
    EXPECT_TRUE(pickPointOnScreen(ray, origin + double3(0.0, 15.9, 0.0), nullptr, 8.0));
    ray.pixelScale = 1.0;
    EXPECT_FALSE(pickPointOnScreen(ray, origin + double3(8.0, 0.0, 0.0), nullptr, 8.0));
}

TEST(ScreenPick, SegmentIsHitOnlyBetweenItsEnds) {
    const double3 a(-10.0, 0.0, 0.0);
    const double3 b(10.0, 0.0, 0.0);
    double3 point(0.0);
    double d = -1.0;
    EXPECT_TRUE(pickSegmentOnScreen(rayAt(5.0, 1.0), a, b, &point, &d, 4.0));
    EXPECT_NEAR(point.x, 5.0, 1e-12);
    EXPECT_NEAR(point.y, 0.0, 1e-12);
    EXPECT_NEAR(d, 1.0, 1e-12);
    EXPECT_FALSE(pickSegmentOnScreen(rayAt(5.0, 5.0), a, b, nullptr, nullptr, 4.0));

    // Beyond b the projected line still passes under the pointer, but the closest point lies at t > 1.
    point = double3(-1.0);
    d = -1.0;
    EXPECT_FALSE(pickSegmentOnScreen(rayAt(15.0, 0.5), a, b, &point, &d, 4.0));
    EXPECT_EQ(point, double3(-1.0));
    EXPECT_EQ(d, -1.0);
    EXPECT_FALSE(pickSegmentOnScreen(rayAt(-10.5, 0.5), a, b, nullptr, nullptr, 4.0));

    // A segment seen end-on is measured from its first end, then bounded by the ray as before.
    const double3 top(3.0, 0.0, 0.0);
    const double3 bottom(3.0, 0.0, -5.0);
    EXPECT_TRUE(pickSegmentOnScreen(rayAt(4.0, 0.0), top, bottom, nullptr, nullptr, 2.0));
    EXPECT_FALSE(pickSegmentOnScreen(rayAt(6.0, 0.0), top, bottom, nullptr, nullptr, 2.0));

    // World results come back with the origin added.
    const double3 origin(500.0, 0.0, 0.0);
    EXPECT_TRUE(pickSegmentOnScreen(rayAt(5.0, 0.0, origin), a + origin, b + origin, &point, nullptr, 4.0));
    EXPECT_NEAR(point.x, 505.0, 1e-9);
}

TEST(ScreenPick, TransformPointLeavesTheDivisionToTheCaller) {
    mat4 m(1.0);
    m[3] = double4(1.0, 2.0, 3.0, 1.0);
    m[2][3] = -1.0; // w = 1 - z
    const double4 q = transformPoint(m, double3(1.0, 1.0, 3.0));
    EXPECT_EQ(q, double4(2.0, 3.0, 6.0, -2.0));
}

TEST(ScreenPick, RayMeetsAnOrientedBox) {
    mat4 box(1.0);
    box[0][0] = 2.0;
    box[3] = double4(5.0, 0.0, 0.0, 1.0);
    double distance = 0.0;
    EXPECT_TRUE(intersectRayBox(double3(6.5, 0.5, 10.0), double3(0.0, 0.0, -1.0), box, &distance));
    EXPECT_NEAR(distance, 9.0, 1e-12);
    EXPECT_FALSE(intersectRayBox(double3(7.5, 0.5, 10.0), double3(0.0, 0.0, -1.0), box, nullptr));
    EXPECT_FALSE(intersectRayBox(double3(6.5, 0.5, -10.0), double3(0.0, 0.0, -1.0), box, nullptr)); // behind
    mat4 empty(0.0);
    empty[3][3] = 1.0;
    EXPECT_FALSE(intersectRayBox(double3(0.0), double3(0.0, 0.0, -1.0), empty, nullptr));
}

namespace {

class ItemNodePicks : public TreeFixture {
protected:
    ItemNodePicks() {
        stage = addStage();
        layer = addLayer(stage);
        otherStage = addStage();
        otherLayer = addLayer(otherStage);
        item = addItem<FakeModel>(layer);
        otherItem = addItem<FakeModel>(otherLayer);
        loose = project->create<FakeModel>("no layer");
        frame();
        project->selection().SelectOnly(item);
        frame();
    }
    ~ItemNodePicks() override {
        DocumentFlags::set("layer.lock", false);
        DocumentFlags::set("stage.lock", false);
    }

    Stage* stage;
    Layer* layer;
    Stage* otherStage;
    Layer* otherLayer;
    FakeModel* item;
    FakeModel* otherItem;
    FakeModel* loose;
};

using ItemNode = ItemNodePicks;

TEST_F(ItemNode, LockFlagsKeepPicksInTheCurrentLayerAndStage) {
    ASSERT_EQ(project->selection().currentLayer(), layer);
    ASSERT_EQ(project->selection().currentStage(), stage);
    struct Case {
        bool layerLock;
        bool stageLock;
        ItemNodable* object;
        bool picked;
    };
    const Case cases[] = {
        {false, false, otherItem, true},    {true, false, item, true},
        {true, false, otherItem, false},    {true, false, layer, true},
        {true, false, otherLayer, false},   {true, false, otherStage, true}, // stages are not held by the layer lock
        {true, false, loose, true},                                          // no layer, no lock
        {false, true, item, true},          {false, true, otherItem, false},
        {false, true, otherLayer, false},   {false, true, otherStage, false},
        {false, true, stage, true},         {false, true, loose, true}, // no stage, no lock
        {false, true, project->root, true}, {true, true, otherItem, false},
    };
    for (const Case& c : cases) {
        DocumentFlags::set("layer.lock", c.layerLock);
        DocumentFlags::set("stage.lock", c.stageLock);
        Document::ItemNode* node = c.object->getNode();
        // A claiming node hits without a ray test, so only the lock rules decide.
        node->claimsPick = true;
        RayQuery visit(rayAt(100.0, 100.0));
        float distance = -1.0f;
        EXPECT_EQ(pickNode(node, visit, &distance), c.picked)
            << c.object->displayName() << " layer.lock " << c.layerLock << " stage.lock " << c.stageLock;
        EXPECT_EQ(visit.query.stop, c.picked);
        EXPECT_EQ(distance, -1.0);
        node->claimsPick = false;
    }
}

TEST_F(ItemNode, UnclaimedPicksTestTheWorldBox) {
    item->setPosition(double3(20.0, 0.0, 0.0));
    RayQuery visit(rayAt(20.5, 0.5));
    float distance = 0.0f;
    EXPECT_TRUE(pickNode(item->getNode(), visit, &distance));
    EXPECT_NEAR(distance, 9.0, 1e-12); // from z = 10 to the box's top at z = 1
    EXPECT_FALSE(visit.query.stop);
    RayQuery miss(rayAt(0.0, 0.0));
    EXPECT_FALSE(pickNode(item->getNode(), miss, &distance));
    // A layer has no content box: nothing to hit.
    EXPECT_FALSE(pickNode(layer->getNode(), miss, nullptr));
}

TEST_F(ItemNode, LaterVisitsInAFrameDrawOnlyWhatIsAlwaysDrawn) {
    Tulm::SceneVisitor visit(sharedContext());
    Document::ItemNode* node = item->getNode();
    node->accept(visit, 0.0f);
    EXPECT_EQ(item->overlays, 1);
    node->flags |= Document::ItemNode::UPDATED; // a second view in the same frame
    node->accept(visit, 0.0f);
    EXPECT_EQ(item->overlays, 1);
    item->state |= Statable::OverlayAlwaysDrawn;
    node->accept(visit, 0.0f);
    EXPECT_EQ(item->overlays, 2);
    node->endFrame();
    EXPECT_FALSE(node->flags & Document::ItemNode::UPDATED);
    EXPECT_TRUE(node->flags & Document::ItemNode::ACCEPT_EVERY_VISIT);
    EXPECT_FALSE(visit.prune);
}

TEST_F(ItemNode, ScreenTestsUseTheNodeRectangle) {
    // Identity view-projection: the unit box around a position is its own rectangle.
    ScreenView view;
    item->setPosition(double3(0.5, 0.5, 0.0));
    EXPECT_TRUE(item->isOnScreen(view));
    item->setPosition(double3(3.5, 0.0, 0.0));
    EXPECT_FALSE(item->isOnScreen(view));
    EXPECT_TRUE(item->isInsideRect(mat4(), SelectionRect{2.0, -1.5, 4.0, 1.0}));
    EXPECT_FALSE(item->isInsideRect(mat4(), SelectionRect{2.5, -1.5, 4.0, 1.0})); // corner on the edge
    EXPECT_FALSE(layer->isOnScreen(view));                                        // no bounds

    // Box edges: the outline test of an item without a plan object.
    PickRay onEdge = rayAt(4.5, 0.2);
    EXPECT_TRUE(item->pickOnScreen(onEdge, Locatable::PickOutline));
    EXPECT_FALSE(item->pickOnScreen(rayAt(6.0, 0.0), Locatable::PickOutline)); // 1.5 px from the nearest edge
    EXPECT_FALSE(item->pickOnScreen(rayAt(6.0, 0.0), 0));
    EXPECT_TRUE(item->pickOnScreen(rayAt(3.5, 0.2), 0)); // mode 0: the body
    EXPECT_TRUE(item->pickOnScreen(rayAt(3.5, 0.0), Locatable::PickPosition));
}

TEST_F(ItemNode, PlannableItemsRouteEditsToTheirPlanObject) {
    auto* poi = addItem<FakePOI>(layer);
    poi->setPosition(double3(1.0, 2.0, 3.0));
    poi->translate(float3(1.0f, 0.0f, 0.0f));
    mat4 shift(1.0);
    shift[3] = double4(0.0, 0.0, -3.0, 1.0);
    poi->setTransform(shift);
    EXPECT_EQ(poi->getPositionAccurate(), double3(2.0, 2.0, 0.0));
    EXPECT_EQ(poi->getTransform(), mat4()); // a plannable item has no transform of its own
    poi->select();
    EXPECT_TRUE(poi->plan.flags & Tulm::Plan::Object::SELECTED);
    poi->deselect();
    EXPECT_FALSE(poi->plan.flags & Tulm::Plan::Object::SELECTED);
    EXPECT_TRUE(poi->pickOnScreen(rayAt(2.0, 2.0), 1));  // mode 1 starts with the position mark
    // Mode 0 asks only the body: the plan object's own pick (a graph node's is its point).
    EXPECT_TRUE(poi->pickOnScreen(rayAt(2.0, 2.0), 0));
    EXPECT_FALSE(poi->pickOnScreen(rayAt(40.0, 2.0), 0));
}

} // namespace
