// The plan's geometry commands: object drags and their merging, graph node merge and split, the edge drag's
// unlinking, vertex and edge edits of shapes, cancelling a drawing with its tool change, and the items the
// committer makes.
#include "studio/editing/CommandModeChange.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/PlanCommiter.h"
#include "studio/commands/CommandGraphNodeMerge.h"
#include "studio/commands/CommandPlanObjectTranslate.h"
#include "studio/commands/CommandPlanShapeTranslate.h"
#include "studio/commands/CommandPlanShapeVertex.h"
#include "studio/document/FeatureEditing.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"

#include "GeometryFixture.h"

using namespace GeometryTests;
using Tulm::Studio::GlobalContext;
using namespace Tulm::Studio::IntegrationUI;
namespace FE = Tulm::Impl::FeatureEditing;

namespace {

// Adds graph nodes and edges to the geometry fixture. Commands are pushed to the manager and take
// effect at flush(), or are run by hand with redo() and undo() where a test looks at a single
// command.
class GeometryCommands : public GeometryFixture {
protected:
    // The interaction mode lives in the shared global context, so it is reset here to keep one
    // test's tool from reaching the next.
    ~GeometryCommands() override { GlobalContext::Instance()->interactionMode = 0; }

    GraphNodeItem* node(Layer* in, const std::string& name, const double3& at) {
        auto* n = addItem<GraphNodeItem>(in, name);
        n->planNode()->point = at;
        return n;
    }
    GraphEdgeItem* edge(Layer* in, GraphNodeItem* from, GraphNodeItem* to) {
        return addEdge(in, from, to, from->name + to->name);
    }
};

TEST_F(GeometryCommands, ObjectDragsMergeOnlyForTheSameTarget) {
    GeometryItem* a = addShape(square(0, 0, 1), "A");
    GeometryItem* b = addShape(square(5, 0, 1), "B");
    Tulm::Plan::Object* pa = a->getPlanObject();
    Tulm::Plan::Object* pb = b->getPlanObject();
    auto* first = manager().push<CommandPlanObjectTranslate>(pa, double3(1, 0, 0));
    auto* same = manager().push<CommandPlanObjectTranslate>(pa, double3(2, 0, 0));
    auto* other = manager().push<CommandPlanObjectTranslate>(pb, double3(0, 0, 3));
    // Merging adds the later delta to the earlier command, 1 + 2 = 3, so that one undo takes back
    // the whole drag.
    EXPECT_TRUE(first->merge(same));
    EXPECT_DOUBLE_EQ(first->delta.x, 3.0);
    EXPECT_FALSE(first->merge(other)) << "another object's drag must stay its own entry";

    Tulm::Plan::Object* both[2] = {pa, pb};
    Tulm::Plan::Object* reversed[2] = {pb, pa};
    auto* many = manager().push<CommandPlanObjectTranslateMultiple>(both, 2, double3(1, 0, 0));
    EXPECT_TRUE(many->merge(manager().push<CommandPlanObjectTranslateMultiple>(both, 2, double3(1, 0, 0))));
    // The lists are compared in order: the same two objects the other way round do not merge.
    EXPECT_FALSE(many->merge(manager().push<CommandPlanObjectTranslateMultiple>(reversed, 2, double3(1, 0, 0))));
    EXPECT_TRUE(many->sameKind);
    many->redo();
    // The square from 0 to 1 has its position at 0.5, and the merged delta is 1 + 1 = 2, which
    // gives 2.5. The refused merge added nothing, and none of the commands pushed above has moved
    // the shape yet.
    EXPECT_DOUBLE_EQ(a->shape()->position().x, 2.5);
    many->undo();
    EXPECT_DOUBLE_EQ(b->shape()->position().x, 5.5);
    // The commands were merged and run by hand, so they are dropped here and not left waiting for
    // a flush.
    manager().clear();
}

TEST_F(GeometryCommands, MixedDragSkipsEdgesAndAnchoredLabels) {
    GraphNodeItem* n = node(layer, "n", double3(0));
    GraphNodeItem* m = node(layer, "m", double3(4, 0, 0));
    GraphEdgeItem* e = edge(layer, n, m);
    Tulm::Plan::Label label;
    Tulm::Plan::Shape target;
    // A label anchored by an offset to a target is not moved by the drag itself, so its own point
    // must stay at the origin.
    label.anchor.kind = Tulm::Plan::Anchor::OFFSET;
    label.anchor.target = &target;
    Tulm::Plan::Object* objects[3] = {n->getPlanObject(), e->getPlanObject(), &label};
    CommandPlanObjectTranslateMultiple command(objects, 3, double3(0, 0, 1));
    EXPECT_FALSE(command.sameKind);
    command.redo();
    // An edge in the selection must not pull its nodes along. If it did, n would move twice, to z
    // = 2, and m, which is not selected, would leave z = 0.
    EXPECT_EQ(n->planNode()->point, double3(0, 0, 1));
    EXPECT_EQ(m->planNode()->point, double3(4, 0, 0));
    EXPECT_EQ(label.point, double3(0));
}

TEST_F(GeometryCommands, NodeMergeTakesOverEdgesAndGeometryAndSplitPutsThemBack) {
    Layer* other = addLayer(stage, LayerType::Route, "other");
    Layer* route = addLayer(stage, LayerType::Route, "route");
    GeometryItem* ga = addShape(square(0, 0, 1), "ga");
    GeometryItem* gb = addShape(square(3, 0, 1), "gb");
    GraphNodeItem* a = node(route, "A", double3(0));
    // X is added before B so that B stands at index 1. Undo then has to put B back into its old
    // place; adding it at either end of the list would not do.
    GraphNodeItem* x = node(other, "X", double3(9));
    GraphNodeItem* b = node(other, "B", double3(1));
    GraphNodeItem* c = node(other, "C", double3(2));
    GraphNodeItem* d = node(other, "D", double3(3));
    // One edge starts at B and one ends there, so the merge has to redirect both kinds of end.
    GraphEdgeItem* bc = edge(other, b, c);
    GraphEdgeItem* db = edge(other, d, b);
    GraphEdgeItem* ab = edge(route, a, b);
    a->setLinkedGeometry(ga);
    b->setLinkedGeometry(gb);
    frame();

    auto* merge = manager().push<CommandGraphNodeMerge>(a, b);
    // The edge between the two nodes is known as soon as the command is built, before redo()
    // changes any edge.
    EXPECT_EQ(merge->joiningEdge, ab);
    merge->redo();
    flush();
    EXPECT_TRUE(b->isRemoved());
    EXPECT_EQ(std::find(other->items.begin(), other->items.end(), b), other->items.end());
    EXPECT_EQ(bc->from, a);
    EXPECT_EQ(db->to, a);
    // The redirected edges also move to the layer of the kept node.
    EXPECT_EQ(bc->layer(), route);
    EXPECT_TRUE(a->edges.contains(bc) && a->edges.contains(db) && a->edges.contains(ab));
    EXPECT_EQ(ab->to, b) << "the joining edge keeps its ends: no edge from a node to itself";
    // The dropped node's geometry replaces the kept node's link, so undo needs the old link ga as
    // well.
    EXPECT_EQ(a->linkedGeometry(), gb);
    EXPECT_EQ(lastEntry(), "Graph Node - Merge");

    undo();
    EXPECT_FALSE(b->isRemoved());
    // X, B, C, D and the edges bc and db make six; ab lies in the other layer.
    ASSERT_EQ(other->items.size(), 6u);
    EXPECT_EQ(other->items[1], b) << "back at its old place";
    EXPECT_EQ(bc->from, b);
    EXPECT_EQ(db->to, b);
    EXPECT_EQ(bc->layer(), other);
    // The edge sets are restored on both sides: A keeps only ab, while B has bc, db and ab again.
    EXPECT_EQ(a->edges.size(), 1u);
    EXPECT_EQ(b->edges.size(), 3u);
    EXPECT_EQ(a->linkedGeometry(), ga);
    EXPECT_EQ(b->linkedGeometry(), gb);
    (void)x;

    // A dropped node without geometry takes the kept node's link away, and undo gives it back.
    b->setLinkedGeometry(nullptr);
    manager().push<CommandGraphNodeMerge>(a, b)->redo();
    flush();
    EXPECT_EQ(a->linkedGeometry(), nullptr);
    undo();
    EXPECT_EQ(a->linkedGeometry(), ga);
}

TEST_F(GeometryCommands, EdgeDragMovesSharedNodesOnceAndUnlinksThem) {
    Layer* route = addLayer(stage, LayerType::Route, "route");
    GeometryItem* g = addShape(square(0, 0, 1), "g");
    GraphNodeItem* a = node(route, "A", double3(0));
    GraphNodeItem* b = node(route, "B", double3(1, 0, 0));
    GraphNodeItem* c = node(route, "C", double3(2, 0, 0));
    GraphEdgeItem* ab = edge(route, a, b);
    GraphEdgeItem* bc = edge(route, b, c);
    a->setLinkedGeometry(g);
    c->setLinkedGeometry(g);
    frame();
    // The drag has moved the nodes already.
    const double3 t(0, 0, 2);
    for (GraphNodeItem* n : {a, b, c}) {
        n->planNode()->point += t;
    }
    // The offset passed in has already been applied to the nodes, so committing must record it
    // without moving them again. B belongs to both edges and must be recorded once: from z = 2 one
    // undo gives 0, two would give -2.
    PlanCommiter::commitEdgeMove({ab->getPlanObject(), bc->getPlanObject()}, t);
    flush();
    // The move and the two cleared links are one entry, so a single undo restores positions and
    // links together.
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(lastEntry(), "Graph - Move Edge");
    EXPECT_EQ(a->linkedGeometry(), nullptr);
    EXPECT_EQ(c->linkedGeometry(), nullptr);
    undo();
    EXPECT_EQ(a->linkedGeometry(), g);
    EXPECT_EQ(c->linkedGeometry(), g);
    EXPECT_EQ(b->planNode()->point, double3(1, 0, 0)) << "the shared node moves back once";
    EXPECT_EQ(a->planNode()->point, double3(0));
}

TEST_F(GeometryCommands, VertexInsertAndRemoveUndoAndRedo) {
    GeometryItem* g = addShape(lines({{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}), "line");
    Tulm::Plan::Shape* shape = g->shape();
    // The edit tool inserts on edge 1, after its first vertex.
    const Feature::Vertex v = ground(1.5, 1);
    // The edit is made on the shape first and the command is pushed afterwards, as the record of
    // something already done. It gets only the shape and the locator, so v has to be in the shape
    // by then.
    const FE::VertexLocator at = FE::insertVertices(shape->feature, 1, &v, 1);
    manager().push<CommandPlanShapeVertexAdd>(shape, at);
    flush();
    // Four vertices and one inserted make five; a sixth would mean that the flush had repeated the
    // edit.
    ASSERT_EQ(shape->vertexCount(), 5u);
    EXPECT_EQ(shape->vertex(2), v);
    EXPECT_EQ(lastEntry(), "Shape - Add Vertex");
    undo();
    EXPECT_EQ(shape->vertexCount(), 4u);
    EXPECT_EQ(shape->vertex(2), ground(2, 0));
    redo();
    EXPECT_EQ(shape->vertex(2), v) << "redo puts back the inserted vertex, not a neighbour's copy";

    // Removing from a closed ring of four leaves three.
    GeometryItem* r = addShape(square(0, 0, 1), "ring");
    Tulm::Plan::Shape* ring = r->shape();
    // The vertex is copied before the removal, since afterwards the shape no longer holds it and
    // the command needs it for undo.
    const Feature::Vertex removed = ring->vertex(1);
    const FE::VertexLocator gone = FE::removeVertex(ring->feature, 1);
    ASSERT_FALSE(FE::hasDegenerateSegment(ring->feature));
    manager().push<CommandPlanShapeVertexRemove>(ring, gone, removed);
    flush();
    EXPECT_EQ(ring->vertexCount(), 3u);
    EXPECT_EQ(lastEntry(), "Shape - Remove Vertex");
    undo();
    ASSERT_EQ(ring->vertexCount(), 4u);
    EXPECT_EQ(ring->vertex(1), removed);
}

TEST_F(GeometryCommands, VertexAndEdgeTranslationsAndTheirMerging) {
    GeometryItem* r = addShape(square(0, 0, 1), "ring");
    Tulm::Plan::Shape* ring = r->shape();
    const Feature original = ring->feature;
    // Edge 3 is the closing edge of the ring of four, from vertex 3 back to vertex 0, so moving it
    // has to wrap round to the first vertex and leave 1 and 2 alone.
    CommandPlanShapeEdgeTranslate edge(ring, 3, double3(0, 1, 0));
    edge.redo();
    EXPECT_EQ(ring->vertex(3).y, 1.0);
    EXPECT_EQ(ring->vertex(0).y, 1.0);
    EXPECT_EQ(ring->vertex(1).y, 0.0);
    EXPECT_EQ(ring->vertex(2).y, 0.0);
    edge.undo();
    EXPECT_EQ(ring->feature.vertices, original.vertices);
    // The ring has no edge 9, and the command must then leave the vertices alone.
    CommandPlanShapeEdgeTranslate missing(ring, 9, double3(1));
    missing.redo();
    EXPECT_EQ(ring->feature.vertices, original.vertices);

    CommandPlanShapeVertexTranslate v0(ring, 0, double3(1, 0, 0));
    CommandPlanShapeVertexTranslate v0again(ring, 0, double3(1, 0, 0));
    CommandPlanShapeVertexTranslate v1(ring, 1, double3(1, 0, 0));
    CommandPlanShapeEdgeTranslate e1(ring, 1, double3(1, 0, 0));
    CommandPlanShapeEdgeTranslate e2(ring, 2, double3(1, 0, 0));
    // Only drags of the same vertex add up, here 1 + 1 = 2. Another vertex, an edge in place of a
    // vertex, or another edge each stay a separate command.
    EXPECT_TRUE(v0.merge(&v0again));
    EXPECT_EQ(v0.delta.x, 2.0);
    EXPECT_FALSE(v0.merge(&v1));
    EXPECT_FALSE(v0.merge(&e1));
    EXPECT_FALSE(e1.merge(&e2));
}

TEST_F(GeometryCommands, ChangingTheToolCancelsTheDrawingInOneEntry) {
    Tulm::Plan::Shape drawing;
    GlobalContext::Instance()->interactionMode = 3;
    // The tool changes even though there is nothing to cancel; only the history stays empty.
    PlanCommiter::changeMode(&drawing, 4);
    flush();
    EXPECT_EQ(GlobalContext::Instance()->interactionMode, 4);
    EXPECT_EQ(entries(), 0) << "an empty drawing records nothing";

    drawing.feature = lines({{{0, 0}, {1, 0}}});
    Tulm::Plan::GraphNode seven, eight;
    drawing.links = {&seven, &eight};
    // Clearing the two vertices and changing the tool are recorded together.
    PlanCommiter::changeMode(&drawing, 5);
    flush();
    EXPECT_EQ(GlobalContext::Instance()->interactionMode, 5);
    EXPECT_EQ(drawing.vertexCount(), 0);
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(lastEntry(), "Shape - Cancel");
    undo();
    // Undo returns to 4, the tool in use when the drawing was cancelled. The earlier change from 3
    // to 4 left no entry, so it is not undone.
    EXPECT_EQ(GlobalContext::Instance()->interactionMode, 4);
    EXPECT_EQ(drawing.vertexCount(), 2);
    EXPECT_EQ(drawing.links, (std::vector<Tulm::Plan::Object*>{&seven, &eight}));
}

TEST_F(GeometryCommands, ConfirmingADrawingMakesOneItemAndOneUndoRestoresTheDrawing) {
    Tulm::Plan::Shape drawing;
    const Feature::Vertex v[3] = {ground(0, 0), ground(2, 0), ground(1, 2)};
    drawing.feature = polygon({{0, 0}, {2, 0}, {1, 2}});
    GlobalContext::Instance()->interactionMode = 6;
    {
        // The group lasts until the end of this block, so creating the item and clearing the
        // drawing become one entry. Without it, undo could remove the item and leave the drawing
        // empty.
        Tulm::Studio::CommandGroup group(manager(), "Shape - Confirm", nullptr);
        Item* item = PlanCommiter::createGeometryItem({v, 3, false}, layer, "drawn");
        ASSERT_NE(item, nullptr);
        // The tool stays the same; the call is made for its other effect, which clears the drawing
        // in an undoable way.
        PlanCommiter::changeMode(&drawing, GlobalContext::Instance()->interactionMode);
    }
    flush();
    ASSERT_EQ(shapesIn().size(), 1u);
    const Feature& made = shapesIn()[0]->shape()->feature;
    // With false as the third field, the three points become one ring of a polygon. The mask below
    // compares just the low four bits of featureType.
    ASSERT_EQ(made.segments.size(), 1u);
    EXPECT_EQ(made.segments[0].type, uint32_t(Tulm::Impl::SegmentType::Ring));
    EXPECT_EQ(made.featureType & 0xF, uint32_t(Tulm::Impl::FeatureType::Polygons));
    EXPECT_EQ(drawing.vertexCount(), 0);
    EXPECT_EQ(entries(), 1);
    undo();
    EXPECT_TRUE(shapesIn().empty());
    EXPECT_EQ(drawing.vertexCount(), 3);

    Layer* reference = addLayer(stage, LayerType::Reference, "ref");
    // A reference layer takes neither shapes nor points of interest, so the committer returns null
    // and the caller has to check for it.
    EXPECT_EQ(PlanCommiter::createGeometryItem({v, 3, true}, reference, ""), nullptr);
    EXPECT_EQ(PlanCommiter::createPOIItem(double3(1), reference), nullptr);
}

} // namespace
