// Geometry, POI, graph node, graph edge and annotation items: links and anchors, joints, edge directions, the
// broken states and the annotation's box.
#include "studio/document/GeometryItem.h"

#include "DocumentTreeObjects.h"
#include "studio/document/AnnotationItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/POIItem.h"
#include "studio/document/PlanOwner.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace DocumentTree;

namespace {

// Gives each test one stage with one layer. Items are changed directly, and frame() then lets the
// pending flags take effect.
class PlannableItems : public TreeFixture {
protected:
    PlannableItems() {
        stage = addStage();
        layer = addLayer(stage);
    }

    // A 4 by 4 ring on the ground, x from 0 to 4 and z from 0 to -4, with its centre at (2, 0,
    // -2). Four vertices make four edges, as the ring closes itself; edge 1 runs from vertex 1 to
    // vertex 2. Several tests rely on these numbers.
    GeometryItem* square() {
        auto* g = addItem<GeometryItem>(layer);
        const Tulm::Impl::Feature::Vertex ring[] = {{0, 0, 0}, {4, 0, 0}, {4, 0, -4}, {0, 0, -4}};
        Tulm::Impl::Feature::appendSegment(g->shape()->feature, Tulm::Impl::SegmentType::Ring, ring, 4);
        return g;
    }

    Stage* stage = nullptr;
    Layer* layer = nullptr;
};

} // namespace

TEST_F(PlannableItems, LinkingTheSameGeometryTwiceChangesNothing) {
    GeometryItem* g = square();
    auto* poi = addItem<POIItem>(layer);
    poi->label()->point = double3(5, 0, -2);
    poi->setLinkedGeometry(g);
    // Linking only raises the flag; the anchor is worked out in the next frame().
    EXPECT_EQ(poi->pendingFlags & POIItem::LinkChanged, POIItem::LinkChanged);
    frame();
    EXPECT_EQ(poi->label()->anchor.kind, Tulm::Plan::Anchor::OFFSET);
    EXPECT_EQ(poi->label()->anchor.offset, double3(3, 0, 0)); // from the square's centre (2, 0, -2)
    // Repeating the link must neither raise the flag again nor register the item a second time.
    poi->setLinkedGeometry(g);
    EXPECT_EQ(poi->pendingFlags & POIItem::LinkChanged, 0u);
    EXPECT_EQ(project->linkRegistry().dependentsOf(g)->size(), 1u);

    // Unlinking leaves the registry and clears the anchor at the next update.
    poi->setLinkedGeometry(nullptr);
    // The registry changes at once, while the anchor waits for the frame. The entry for the
    // geometry remains, with an empty list.
    EXPECT_EQ(project->linkRegistry().dependentsOf(g)->size(), 0u);
    frame();
    EXPECT_EQ(poi->label()->anchor.kind, Tulm::Plan::Anchor::NONE);
    EXPECT_EQ(poi->label()->anchor.target, nullptr);
}

TEST_F(PlannableItems, DestroyingAGeometryClearsTheLinksAndAnchorsOnIt) {
    GeometryItem* g = square();
    auto* poi = addItem<POIItem>(layer);
    auto* node = addItem<GraphNodeItem>(layer);
    // Half a unit outside the edge at x = 4. The nearest point on that edge is (4, 0, -1), one of
    // its four units along, which gives t = 1 / 4 = 0.25.
    node->planNode()->point = double3(4.5, 0, -1);
    poi->setLinkedGeometry(g);
    node->setLinkedGeometry(g);
    frame();
    EXPECT_EQ(node->planNode()->anchor.kind, Tulm::Plan::Anchor::SEGMENT);
    EXPECT_EQ(node->planNode()->anchor.index, 1); // the edge (4, 0, 0) - (4, 0, -4)
    EXPECT_DOUBLE_EQ(node->planNode()->anchor.t, 0.25);
    EXPECT_NE(node->planNode()->flags & Tulm::Plan::Object::ANCHORED, 0u);

    // An edit reaches both dependents.
    poi->pendingFlags = 0;
    node->pendingFlags = 0;
    g->notifyLinks();
    EXPECT_NE(poi->pendingFlags & POIItem::LinkChanged, 0u);
    EXPECT_NE(node->pendingFlags & GraphNodeItem::LinkChanged, 0u);

    // Taken out of the layer before the delete, so that the later frame() does not visit a
    // destroyed item.
    layer->items.erase(std::find(layer->items.begin(), layer->items.end(), g));
    delete g;
    // The links are already null right after the delete. The anchors are checked only after a
    // frame, which is when they are rebuilt.
    EXPECT_EQ(poi->linkedGeometry(), nullptr);
    EXPECT_EQ(node->linkedGeometry(), nullptr);
    frame();
    EXPECT_EQ(poi->label()->anchor.kind, Tulm::Plan::Anchor::NONE);
    EXPECT_EQ(node->planNode()->anchor.kind, Tulm::Plan::Anchor::NONE);
    EXPECT_EQ(node->planNode()->flags & Tulm::Plan::Object::ANCHORED, 0u);
}

TEST_F(PlannableItems, ADestroyedPOILeavesItsGeometrysDependents) {
    GeometryItem* g = square();
    auto* poi = addItem<POIItem>(layer);
    poi->setLinkedGeometry(g);
    // The POI was added last, so pop_back() removes it and not the geometry.
    layer->items.pop_back();
    delete poi;
    EXPECT_EQ(project->linkRegistry().dependentsOf(g)->size(), 0u);
    g->notifyLinks(); // nobody left to call
}

TEST_F(PlannableItems, JointsCarryAWeightPerDirection) {
    auto* a = addItem<GraphNodeItem>(layer);
    auto* b = addItem<GraphNodeItem>(layer);
    auto* stairs = addItem<GraphNodeItem>(layer);
    // Joining needs equal transit types: 6 with 6 works, 6 with 7 does not.
    a->transitType = 6;
    b->transitType = 6;
    stairs->transitType = 7;
    EXPECT_TRUE(a->canJoin(b));
    EXPECT_FALSE(a->canJoin(stairs));
    EXPECT_FALSE(a->canJoin(nullptr));
    // Its transit type is left at the default, and such a node can't join one of type 6.
    auto* none = addItem<GraphNodeItem>(layer);
    EXPECT_FALSE(none->canJoin(a));

    // A node stores the weight of the way from itself to the other. A joint is complete only when
    // both nodes name each other; the stairs get an entry on one side only.
    a->joints[b] = 2.5f;
    b->joints[a] = 4.0f;
    a->joints[stairs] = 1.0f;
    // The one-sided entry for the stairs is not counted, which leaves only b.
    EXPECT_EQ(a->countJoints(), 1u);
    int direction = -1;
    ASSERT_TRUE(a->jointDirection(b, direction));
    EXPECT_EQ(direction, GraphNodeItem::Both);
    // Before the call the weights are 2.5 and 4.0. The open way ends up with 4.0, and the closed
    // way is marked with -1, which is how the direction is read back below.
    ASSERT_TRUE(a->setJointDirection(b, GraphNodeItem::ThisToOther));
    EXPECT_EQ(a->joints[b], 4.0f);
    EXPECT_EQ(b->joints[a], -1.0f);
    ASSERT_TRUE(a->jointDirection(b, direction));
    EXPECT_EQ(direction, GraphNodeItem::ThisToOther);
    // The same joint seen from the other end gives the mirrored direction.
    ASSERT_TRUE(b->jointDirection(a, direction));
    EXPECT_EQ(direction, GraphNodeItem::OtherToThis);
    EXPECT_TRUE(a->setJointDirection(b, 7)); // unknown: nothing changes
    EXPECT_EQ(a->joints[b], 4.0f);
    EXPECT_FALSE(a->setJointDirection(stairs, GraphNodeItem::Both)); // the stairs do not name a
    EXPECT_FALSE(a->jointDirection(stairs, direction));

    const GraphNodeItem::Link link = a->findLink(b);
    EXPECT_EQ(link.a, a);
    EXPECT_EQ(link.b, b);
    EXPECT_EQ(link.weightAB, 4.0f);
    EXPECT_EQ(link.weightBA, -1.0f);
    // The weight is filled in even without an answering entry, so a null a, not the weight, tells
    // a one-sided joint from a complete one.
    const GraphNodeItem::Link oneSided = a->findLink(stairs);
    EXPECT_EQ(oneSided.a, nullptr);
    EXPECT_EQ(oneSided.weightAB, 1.0f);

    // A removed node no longer joins.
    b->setRemoved(true);
    EXPECT_FALSE(a->canJoin(b));
}

TEST_F(PlannableItems, EdgesListThemselvesAtTheirEndsAndTakeTheirDirectionFromTheWeights) {
    auto* from = addItem<GraphNodeItem>(layer);
    auto* to = addItem<GraphNodeItem>(layer);
    auto* edge = addItem<GraphEdgeItem>(layer);
    edge->from = from;
    edge->to = to;
    // A weight of -1 closes its way. With both ways closed the edge still gets a direction and
    // falls back to forward only.
    const struct {
        float2 weights;
        uint32_t direction;
    } cases[] = {
        {{1, -1}, Tulm::Plan::Object::FORWARD_ONLY},
        {{-1, 1}, Tulm::Plan::Object::BACKWARD_ONLY},
        {{-1, -1}, Tulm::Plan::Object::FORWARD_ONLY},
        {{1, 1}, Tulm::Plan::Object::BOTH_WAYS},
    };
    for (const auto& c : cases) {
        edge->weights = c.weights;
        // Asks the next frame to take the direction from the new weights.
        edge->pendingFlags |= GraphEdgeItem::EndsChanged;
        frame();
        EXPECT_EQ(edge->planEdge()->flags & Tulm::Plan::Object::DIRECTION_MASK, c.direction);
    }
    EXPECT_EQ(edge->planEdge()->from, from->planNode());
    EXPECT_EQ(edge->planEdge()->to, to->planNode());
    // The edge has been updated four times by now, yet each end lists it only once.
    EXPECT_EQ(from->collectEdges(), (std::vector<GraphEdgeItem*>{edge}));
    EXPECT_EQ(to->edges.size(), 1u);
    EXPECT_TRUE(edge->isPresent());

    // An edge whose end is gone is neither present nor alive, and its update does not touch that end.
    to->setRemoved(true);
    EXPECT_FALSE(edge->isPresent());
    EXPECT_FALSE(edge->isAlive());
    // The removal is undone first, so that the next check depends on the deletion alone.
    to->setRemoved(false);
    layer->items.erase(std::find(layer->items.begin(), layer->items.end(), to));
    delete to;
    EXPECT_FALSE(edge->isPresent());
    edge->pendingFlags |= GraphEdgeItem::EndsChanged;
    // Called directly, with one end already deleted. The surviving end must still list the edge
    // exactly once.
    edge->update();
    EXPECT_EQ(from->edges.size(), 1u);
}

TEST_F(PlannableItems, BrokenStates) {
    auto* poi = addItem<POIItem>(layer);
    // A new POI starts with these defaults, and the missing category alone makes it broken.
    EXPECT_EQ(poi->visibility, 3);
    EXPECT_EQ(poi->display, 3);
    EXPECT_TRUE(poi->isBroken());
    poi->category = 1201;
    EXPECT_FALSE(poi->isBroken());

    auto* lonely = addItem<GraphNodeItem>(layer);
    EXPECT_TRUE(lonely->isBroken()); // no edges
    auto* other = addItem<GraphNodeItem>(layer);
    auto* edge = addItem<GraphEdgeItem>(layer);
    edge->from = lonely;
    edge->to = other;
    // Assigning the ends is not enough: the nodes learn of the edge when the frame handles this
    // flag, and only then does the lonely node stop being broken.
    edge->pendingFlags |= GraphEdgeItem::EndsChanged;
    frame();
    EXPECT_FALSE(lonely->isBroken());
    lonely->transitType = 6; // an elevator needs a geometry and joints
    EXPECT_TRUE(lonely->isBroken());
    GeometryItem* shaft = square();
    lonely->setLinkedGeometry(shaft);
    // The geometry alone does not satisfy a transit node; a joint has to be there as well.
    EXPECT_TRUE(lonely->isBroken());
    // An entry on this node's side is enough here, although the other node does not name it back.
    lonely->joints[other] = 1.0f;
    EXPECT_FALSE(lonely->isBroken());
    // A geometry marked as removed counts as missing, even though it has not been deleted.
    shaft->setRemoved(true);
    EXPECT_TRUE(lonely->isBroken());
    EXPECT_NE(lonely->state & GraphNodeItem::NotDraggable, 0u);

    // The transit bit follows the type.
    lonely->pendingFlags |= GraphNodeItem::TransitChanged;
    frame();
    EXPECT_NE(lonely->planNode()->flags & Tulm::Plan::Object::TRANSIT, 0u);
}

TEST_F(PlannableItems, APOIsDisplayNameIsItsTextOnOneLine) {
    auto* poi = addItem<POIItem>(layer);
    // Without a text the name is made from the id and the kind of item.
    EXPECT_EQ(std::string(poi->displayName()), "#" + std::to_string(poi->id) + " (POI)");
    LocaleString& text = poi->displayText;
    text.texts[size_t(LocaleConfig::current().primary)] = "Gate\nA";
    // The string is changed in place, so the flag is what makes the next frame look at it again.
    poi->pendingFlags |= POIItem::DisplayTextChanged;
    frame();
    EXPECT_NE(poi->state & POIItem::MultiLine, 0u);
    EXPECT_STREQ(poi->displayName(), "Gate A");
    // The label points at the item's own string and holds no copy, so that string must stay where
    // it is while the label uses it.
    EXPECT_EQ(poi->label()->text, &text.texts[size_t(LocaleConfig::current().primary)]);
    // A text longer than a scratch buffer is cut at 511 bytes.
    text.texts[size_t(LocaleConfig::current().primary)] = std::string(600, 'x') + "\n";
    // No frame runs between the new text and this call, so the name comes from the current string:
    // 601 bytes go in and 511 come out.
    EXPECT_EQ(std::string(poi->displayName()).size(), 511u);
    text.texts[size_t(LocaleConfig::current().primary)] = "Gate A";
    poi->pendingFlags |= POIItem::DisplayTextChanged;
    frame();
    EXPECT_EQ(poi->state & POIItem::MultiLine, 0u);
}

TEST_F(PlannableItems, AGeometryEditMarksItsShapeForRebuilding) {
    GeometryItem* g = square();
    EXPECT_EQ(g->shape()->feature.featureType, Tulm::Impl::FeatureType::Polygons);
    // Cleared first, so that finding it set afterwards proves the frame did it.
    g->shape()->flags &= ~Tulm::Plan::Object::CHANGED;
    g->pendingFlags |= GeometryItem::ShapeChanged;
    const int32_t before = project->changeCounter();
    frame();
    EXPECT_NE(g->shape()->flags & Tulm::Plan::Object::CHANGED, 0u);
    EXPECT_GT(project->changeCounter(), before);
    // A translation matrix moves every vertex; the item keeps no transform of its own.
    mat4 shift;
    // Column 3 of the matrix holds the translation. Moving by 1 along x takes vertex 1 from (4, 0,
    // 0) to (5, 0, 0) and the centre from (2, 0, -2) to (3, 0, -2).
    shift[3] = double4(1, 0, 0, 1);
    g->setTransform(shift);
    EXPECT_EQ(g->shape()->feature.vertices[1], double3(5, 0, 0));
    // The matrix is used up by the vertices. If it were also kept, the shape would be moved twice.
    EXPECT_EQ(g->getTransform(), mat4());
    EXPECT_EQ(g->getPositionAccurate(), double3(3, 0, -2));
}

TEST_F(PlannableItems, AnAnnotationIsAUnitBoxStandingOnItsAnchor) {
    auto* door = addItem<AnnotationItem>(layer);
    door->classId = "door";
    EXPECT_EQ(std::string(door->displayName()), "door #" + std::to_string(door->id));
    door->classId.clear();
    EXPECT_EQ(std::string(door->displayName()), "#" + std::to_string(door->id) + " (Annotation)");
    // The centre sits half a unit up, so the unit box spans y from 0 to 1 and its bottom centre is
    // the item's origin.
    const Box box = door->contentBounds();
    EXPECT_EQ(box.center, double3(0, 0.5, 0));
    EXPECT_EQ(box.halfExtent, double3(0.5));
    EXPECT_NE(door->state & Statable::OverlayAlwaysDrawn, 0u);
    EXPECT_TRUE(door->isGizmoTarget());
    EXPECT_FALSE(door->showsSelectionBox());
    // The first and last index are opposite corners: x goes from -1 to 1, y and z from 1 to -1.
    EXPECT_EQ(boxAnchorOffset(0), double3(-1, 1, 1));
    EXPECT_EQ(boxAnchorOffset(26), double3(1, -1, -1));

    // Scaled to 2 x 3 x 4 and moved to (10, 0, 5): the box's bottom centre is the item's origin.
    mat4 place;
    place[0][0] = 2;
    place[1][1] = 3;
    place[2][2] = 4;
    place[3] = double4(10, 0, 5, 1);
    door->setTransform(place);
    const AnnotationOverlay overlay = door->overlay();
    EXPECT_EQ(overlay.anchor, double3(10, 0, 5));
    // Column 3 of the box matrix is the box's centre: half of the height 3 above the anchor, hence
    // y = 1.5.
    EXPECT_EQ(overlay.box[3].xyz, double3(10, 1.5, 5));
    EXPECT_TRUE(overlay.marks);
    EXPECT_EQ(overlay.color >> 24, 128u); // half alpha while not selected
    // The y mark starts on the top face at 3 and ends at 4. Its length stays 1 and is not
    // stretched by the scale of 3.
    EXPECT_EQ(overlay.axes[1].from, double3(10, 3, 5));
    EXPECT_EQ(overlay.axes[1].to, double3(10, 4, 5));
    // Selecting drops the marks and makes the colour opaque; the alpha is the top byte.
    door->select();
    EXPECT_FALSE(door->overlay().marks);
    EXPECT_EQ(door->overlay().color, 0xFF00FFFFu);
}

TEST_F(PlannableItems, AGeometryOutlinesItselfForTheLinkMode) {
    GeometryItem* g = square();
    auto* screen = new Tulm::Screen(project->context);
    screen->setViewport(0, 0, 64, 48);
    Tulm::SceneVisitor* visitor = screen->getScene()->getVisitor();
    visitor->begin(screen);
    auto* list = static_cast<Tulm::DrawList*>(visitor->drawList());
    ASSERT_NE(list, nullptr);
    // The outline goes to batch 2, while the list must be back on batch 1 after each call, as
    // checked below.
    const Tulm::DrawList::Buffer& outline = list->batchBuffer(2, Tulm::DrawList::LINES);
    struct Case {
        uint32_t mode;
        uint64_t segments;
        uint32_t alpha;
    } cases[] = {{3, 4, 64}, {4 | 0x1000000, 4, 191}, {2, 0, 0}, {0x1000003 | 0x2000000, 4, 191}, {0x3000000, 0, 0}};
    // The low part must be 3 or 4 for anything to be drawn. Either high bit, or both, raises the
    // alpha from 64 to 191, but high bits alone draw nothing. The square's 4 segments take 4
    // vertices each, 16 in all.
    for (const Case& c : cases) {
        // Drops what the previous case drew, so each count belongs to one call.
        list->endFrame();
        g->renderLinkIndicator(visitor, c.mode);
        ASSERT_EQ(outline.vertices.count, 4 * c.segments) << std::hex << c.mode;
        EXPECT_EQ(list->batch(), 1) << "batch restored";
        EXPECT_EQ(list->popStyle(1), 0u) << "styles popped";
        if (c.segments) {
            const auto* v = reinterpret_cast<const Tulm::DrawList::LineVertex*>(outline.vertices.data);
            EXPECT_EQ(v->color >> 24, c.alpha);
            EXPECT_EQ(v->params[0], 4) << "one pixel from the centre line";
        }
    }
    // Without a screen's draw list there is nothing to draw into.
    g->renderLinkIndicator(nullptr, 3);
    project->context->destroy(screen);
}

TEST_F(PlannableItems, AnAnnotationDrawsItsBoxAndMarksCameraRelative) {
    auto* door = addItem<AnnotationItem>(layer);
    mat4 place;
    place[0][0] = 2;
    place[1][1] = 3;
    place[2][2] = 4;
    place[3] = double4(300010, 0, -4000005, 1);
    door->setTransform(place);
    auto* screen = new Tulm::Screen(project->context);
    screen->setViewport(0, 0, 64, 48);
    mat4 eye;
    // Relative to this camera the anchor is 300010 - 300000 = 10, 0 - 20 = -20 and -4000005 +
    // 4000000 = -5. Near four million a float moves in steps of 0.25, so the difference has to be
    // taken in double precision before narrowing; otherwise the tolerance of 1e-4 below could not
    // hold in general.
    eye[3] = double4(300000, 20, -4000000, 1);
    screen->getCamera()->setModelMatrix(eye);
    Tulm::SceneVisitor* visitor = screen->getScene()->getVisitor();
    visitor->begin(screen);
    auto* list = static_cast<Tulm::DrawList*>(visitor->drawList());
    ASSERT_NE(list, nullptr);
    const Tulm::DrawList::Buffer& lines = list->batchBuffer(1, Tulm::DrawList::LINES);
    const Tulm::DrawList::Buffer& points = list->batchBuffer(1, Tulm::DrawList::POINTS);
    struct Case {
        bool selected;
        uint64_t segments; // 12 box edges, and the three axis marks while not selected
        uint64_t points;
        uint32_t alpha;
    } cases[] = {{false, 15, 1, 128}, {true, 12, 0, 255}};
    // The order matters: the selection is not undone, so the unselected case has to come first.
    for (const Case& c : cases) {
        if (c.selected) {
            door->select();
        }
        list->endFrame();
        door->renderOverlay(visitor, 0.0f);
        // Four vertices per segment: 60 for the box with its marks, 48 for the box alone.
        ASSERT_EQ(lines.vertices.count, 4 * c.segments) << c.selected;
        EXPECT_EQ(points.vertices.count > 0, c.points > 0) << c.selected;
        EXPECT_EQ(list->spaceDomain(), Tulm::DrawList::MODEL) << "space domain restored";
        EXPECT_EQ(list->popStyle(1), 0u) << "styles popped";
        EXPECT_EQ(list->popTransform(1), 0u) << "camera transform popped";
        const auto* v = reinterpret_cast<const Tulm::DrawList::LineVertex*>(lines.vertices.data);
        EXPECT_EQ(v->color >> 24, c.alpha) << c.selected;
        // Every box corner lies within (±2, 0..3, ±4) of the box's bottom centre (10, -20, -5) from the camera.
        for (uint64_t k = 0; k < 4 * 12; ++k) {
            // The loop stops after the 48 vertices of the box edges, because the marks that follow
            // reach beyond the box. The upper limit of -17 is the bottom at -20 plus the height of
            // 3.
            const float* p = v[k].start;
            EXPECT_LE(std::abs(p[0] - 10.0f), 2.0f + 1e-4f) << k;
            EXPECT_GE(p[1], -20.0f - 1e-4f) << k;
            EXPECT_LE(p[1], -17.0f + 1e-4f) << k;
            EXPECT_LE(std::abs(p[2] + 5.0f), 4.0f + 1e-4f) << k;
        }
        if (!c.selected) {
            // The anchor point, the bottom centre, as a cross; the y mark starts at the top face and is green.
            const auto* anchor = reinterpret_cast<const Tulm::DrawList::PointVertex*>(points.vertices.data);
            EXPECT_EQ(anchor->position[0], 10.0f);
            EXPECT_EQ(anchor->position[1], -20.0f);
            EXPECT_EQ(anchor->position[2], -5.0f);
            EXPECT_EQ(anchor->params[2], float(Tulm::DrawListStyle::CROSS));
            // Twelve box edges come first, then the x mark as segment 12, so the y mark is segment
            // 13 and starts at vertex 52.
            const Tulm::DrawList::LineVertex& yMark = v[4 * 13];
            EXPECT_EQ(yMark.start[1], -17.0f);
            // The direction has unit length and the extent is kept in its own field, so both are 1
            // for a mark one unit long.
            EXPECT_EQ(yMark.direction[1], 1.0f);
            EXPECT_EQ(yMark.length, 1.0f);
            // Green is the second lowest byte of the packed colour, and it has to exceed the
            // lowest one.
            EXPECT_GT((yMark.color >> 8) & 0xFFu, yMark.color & 0xFFu) << "green";
        }
    }
    // Without a screen's draw list there is nothing to draw into.
    door->renderOverlay(nullptr, 0.0f);
    // The screen was made with new but is handed back through the context, after the last use of
    // its visitor and draw list.
    project->context->destroy(screen);
}
