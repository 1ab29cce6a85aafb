// The plan's commit dispatch and committer, driven as the pick handler drives the plan: what each finished gesture
// of each tool records, what it refuses, and what undo brings back.
#include "PlanFixture.h"

#include "studio/document/Project.h"
#include "studio/plan/PlanCommiterEntries.h"

#include "Tulm/Plan/GraphEdge.h"
#include "Tulm/Plan/StateHandler.h"


using namespace PlanTests;
using Tulm::InputBits::kAlt;
using Tulm::InputBits::kCtrl;
using Tulm::InputBits::kShift;
using Tulm::Plan::StateHandler;

namespace {

class PlanCommiterFixture : public PlanFixture {
protected:
    bool isSelected(Item* item) const { return project->selection().selected().contains(item); }
    // A removed item can still be in its layer's list, so those are filtered out here. The order
    // of the list is kept, which lets tests take the last element as the newest one.
    template <typename T> std::vector<T*> live(const Layer* in) const {
        std::vector<T*> out;
        for (Item* item : in->items) {
            if (auto* t = dynamic_cast<T*>(item); t && !t->isRemoved()) {
                out.push_back(t);
            }
        }
        return out;
    }
    // Edges as (from, to) pairs.
    std::vector<std::pair<GraphNodeItem*, GraphNodeItem*>> links() const {
        std::vector<std::pair<GraphNodeItem*, GraphNodeItem*>> out;
        for (GraphEdgeItem* e : live<GraphEdgeItem>(routes)) {
            out.emplace_back(e->from, e->to);
        }
        return out;
    }
    // The pair is directed: an edge from b to a does not count as a link from a to b.
    bool linked(GraphNodeItem* a, GraphNodeItem* b) const {
        const auto all = links();
        return std::find(all.begin(), all.end(), std::make_pair(a, b)) != all.end();
    }
    // Sets the bits as a pending request, lets the plan act on them in one step, and then flushes
    // so that the resulting commands are in the document when the caller checks it.
    void request(uint32_t bits) {
        plan->stateHandler->requests |= bits;
        step();
        flush();
    }
    // The step after the switch lets the plan take note of the new tool and layer before the first
    // click arrives.
    void use(int tool, Layer* current = nullptr) {
        global->interactionMode = tool;
        project->selection().setCurrentLayer(current ? current : layer);
        step();
    }
    Tulm::Plan::Shape& preview(int tool) { return *delegator->drawing.preview(tool); }
    const Tulm::Plan::Shape& onlyShape() {
        const std::vector<GeometryItem*> all = shapesIn();
        EXPECT_EQ(all.size(), 1u);
        // The caller gets a reference, so there must be something to refer to when no shape
        // exists. The static empty shape lets the test go on and fail on its expectations instead
        // of reading from an empty list.
        static Tulm::Plan::Shape none;
        return all.empty() ? none : *all.front()->shape();
    }
    // Releases the modifier keys and empties the previews of tools 1 to 5, so that neither a
    // half-finished drawing nor the lines flag reaches the next test.
    ~PlanCommiterFixture() override {
        hold(0);
        for (int tool = 1; tool <= 5; ++tool) {
            preview(tool).clear();
        }
        global->ClearFlag("shape.as.lines");
    }
};

// Declared ahead because DispatchRow holds a pointer to one of its members, while the class in
// turn takes DispatchRow as its parameter type.
class PlanCommitDispatch;
// One row of the dispatch: what a gesture of a tool commits.
struct DispatchRow {
    const char* name;
    void (PlanCommitDispatch::*run)();
};

// Each method is the body of one test and gets a fixture of its own. They are public because the
// table kRows takes their addresses from outside the class.
class PlanCommitDispatch : public PlanCommiterFixture, public ::testing::WithParamInterface<DispatchRow> {
public:
    void aShortDragRecordsNothing();
    void altAloneDeselectsByRectangleAndShiftAltAdds();
    void theRectangleTakesNoEdgeAndNothingOfOtherLayers();
    void aMixedSelectionIsNotCloned();
    void aSelectionOfOneKindIsClonedByTheDrag();
    void fourVerticesLoseOneThreeNone();
    void aCtrlDragOfAnEdgeCommitsNothingAPlainOneMovesBothEnds();
    void undoingAConfirmedShapeRestoresPreviewAndTool();
    void aConfirmRequestActsWithoutAGesture();
    void aPOIStampLandsInTheSymbolLayerLinkedToTheShapeUnderIt();
};

void PlanCommitDispatch::aShortDragRecordsNothing() {
    GeometryItem* a = square(0, 0, 2);
    select(a);
    step();
    // Shapes are given with their second coordinate pointing along -z, so this square reaches from
    // (0, 0) to (2, -2) in x and z and the press lands in its middle. The pointer travels just
    // 0.005, which must not count as a move.
    dragFromTo(1, -1, 1.005, -1);
    flush();
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(a->shape()->vertex(0), ground(0, 0)) << "and leaves it where it was";
    EXPECT_TRUE(plan->clones.empty());
}

void PlanCommitDispatch::altAloneDeselectsByRectangleAndShiftAltAdds() {
    GeometryItem* a = square(0, 0, 2);
    GeometryItem* b = square(5, 0, 2);
    GeometryItem* c = square(10, 0, 2);
    select(a);
    select(b);
    step();
    hold(kAlt, true);
    step();
    // The rectangle covers x from -1 to 3 and so takes in a, which ends at x = 2, but not b, which
    // starts at 5. With Alt, a leaves the selection {a, b}.
    dragFromTo(-1, 1, 3, -3);
    flush();
    EXPECT_FALSE(isSelected(a));
    EXPECT_TRUE(isSelected(b));
    hold(kShift | kAlt, true);
    step();
    // The rectangle now covers x from 9 to 13 and takes in c, at 10 to 12. With Shift and Alt it
    // is added to b, giving {b, c}.
    dragFromTo(9, 1, 13, -3);
    flush();
    EXPECT_TRUE(isSelected(b));
    EXPECT_TRUE(isSelected(c));
    EXPECT_FALSE(isSelected(a));
    // Without modifiers the rectangle's items become the whole selection.
    hold(0, true);
    step();
    dragFromTo(-1, 1, 3, -3);
    flush();
    EXPECT_TRUE(isSelected(a));
    EXPECT_FALSE(isSelected(b));
    EXPECT_FALSE(isSelected(c));
}

void PlanCommitDispatch::theRectangleTakesNoEdgeAndNothingOfOtherLayers() {
    GraphNodeItem* a = node(0, 0);
    GraphNodeItem* b = node(2, 0);
    GraphEdgeItem* e = edge(a, b);
    GeometryItem* elsewhere = square(0, 0, 1);
    // Makes the nodes' layer current. The rectangle below lies over both nodes, the edge between
    // them and the square, so whatever stays unselected is left out by its kind or its layer, not
    // by its place.
    project->selection().setCurrentLayer(routes);
    hold(0, true);
    step();
    dragFromTo(-1, 1, 3, -3);
    flush();
    EXPECT_TRUE(isSelected(a));
    EXPECT_TRUE(isSelected(b));
    EXPECT_FALSE(isSelected(e));
    EXPECT_FALSE(isSelected(elsewhere));
}

void PlanCommitDispatch::aMixedSelectionIsNotCloned() {
    GeometryItem* a = square(0, 0, 2);
    POIItem* p = poi(1, -5);
    select(a);
    select(p);
    step();
    // Ctrl is held and stepped before the press, so the drag starts as a cloning one. With a shape
    // and a POI selected it ends with no entry and no copy in either layer.
    hold(kCtrl);
    step();
    dragFromTo(1, -1, 4, -1);
    flush();
    EXPECT_EQ(shapesIn().size(), 1u);
    EXPECT_EQ(live<POIItem>(symbols).size(), 1u);
    EXPECT_EQ(entries(), 0);
    EXPECT_TRUE(plan->clones.empty()) << "the copies it dragged are gone";
}

void PlanCommitDispatch::aSelectionOfOneKindIsClonedByTheDrag() {
    GeometryItem* a = square(0, 0, 2);
    select(a);
    step();
    hold(kCtrl);
    step();
    dragFromTo(1, -1, 4, -1);
    flush();
    const std::vector<GeometryItem*> shapes = shapesIn();
    ASSERT_EQ(shapes.size(), 2u);
    // The copy is found by being the one that is not a, so the test does not depend on the order
    // of the two.
    GeometryItem* copy = shapes[0] == a ? shapes[1] : shapes[0];
    // The drag goes from x = 1 to x = 4, so the copy's first corner lies at 3 while the original
    // stays at 0. The selection passes to the copy.
    EXPECT_EQ(rounded(copy->shape()->vertex(0)), rounded(ground(3, 0)));
    EXPECT_EQ(a->shape()->vertex(0), ground(0, 0));
    EXPECT_TRUE(isSelected(copy));
    EXPECT_FALSE(isSelected(a));
    EXPECT_EQ(entries(), 1);
    undo();
    EXPECT_EQ(shapesIn().size(), 1u);
}

void PlanCommitDispatch::fourVerticesLoseOneThreeNone() {
    GeometryItem* quad = addShape(GeometryTests::polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    use(6);
    hold(kAlt);
    step();
    // Alt-click on a vertex: hovered and clicked in the same frames, as the pointer rests on i
    auto altClick = [&](double x, double z) {
        deliverAt(PickEvent::HOVER_MOVE, x, z);
        deliverAt(PickEvent::PRESS, x, z);
        step();
        deliverAt(PickEvent::HOVER_MOVE, x, z);
        deliverAt(PickEvent::RELEASE, x, z);
        step();
        flush();
    };
    // This is vertex 2, given as (4, 4) in the polygon and found at z = -4. Removing it leaves the
    // triangle (0, 0), (4, 0), (0, 4) and makes one entry.
    altClick(4, -4);
    EXPECT_EQ(quad->shape()->vertexCount(), 3);
    EXPECT_EQ(entries(), 1);
    altClick(4, 0);
    EXPECT_EQ(quad->shape()->vertexCount(), 3) << "a shape keeps three";
    EXPECT_EQ(entries(), 1);
    // On an edge, Alt-click puts a vertex in after the edge's first one.
    altClick(2, 0);
    // The click at (2, 0) lies on the edge from vertex 0 to vertex 1, away from both ends, so the
    // new vertex gets index 1.
    ASSERT_EQ(quad->shape()->vertexCount(), 4);
    EXPECT_EQ(rounded(quad->shape()->vertex(1)), rounded(double3(2, 0, 0)));
    // Two undos for the two entries: the first takes out the inserted vertex, the second brings
    // back the removed one. The refused click in between recorded nothing and needs none.
    undo();
    undo();
    EXPECT_EQ(quad->shape()->vertexCount(), 4);
    EXPECT_EQ(quad->shape()->vertex(2), ground(4, 4)) << "the removed vertex is back in its place";
}

void PlanCommitDispatch::aCtrlDragOfAnEdgeCommitsNothingAPlainOneMovesBothEnds() {
    GraphNodeItem* a = node(0, 0);
    GraphNodeItem* b = node(6, 0);
    GraphEdgeItem* e = edge(a, b);
    select(e);
    step();
    hold(kCtrl);
    step();
    // The press at (3, 0) is halfway between the nodes, clear of both, so it takes hold of the
    // edge itself. With Ctrl the drag would have to clone it, and it ends with nothing recorded
    // and nothing moved.
    dragFromTo(3, 0, 3, -3);
    flush();
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(live<GraphEdgeItem>(routes).size(), 1u);
    EXPECT_EQ(a->planNode()->point, double3(0.0));
    EXPECT_TRUE(plan->clones.empty());
    hold(0);
    step();
    dragFromTo(3, 0, 3, -3);
    flush();
    // The same drag without Ctrl moves the edge by -3 in z, so both of its nodes go from z = 0 to
    // z = -3.
    EXPECT_EQ(rounded(a->planNode()->point), rounded(double3(0, 0, -3)));
    EXPECT_EQ(rounded(b->planNode()->point), rounded(double3(6, 0, -3)));
    undo();
    EXPECT_EQ(rounded(a->planNode()->point), rounded(double3(0, 0, 0)));
}

void PlanCommitDispatch::undoingAConfirmedShapeRestoresPreviewAndTool() {
    use(1);
    click(0, 0);
    click(4, 0);
    click(4, -4);
    click(0, 0); // on the first vertex: confirmed
    flush();
    ASSERT_EQ(shapesIn().size(), 1u);
    // The fourth click closes the shape without adding a vertex, so three are stored and the
    // preview is empty for the next drawing.
    EXPECT_EQ(shapesIn()[0]->shape()->vertexCount(), 3);
    EXPECT_EQ(preview(1).vertexCount(), 0);
    EXPECT_EQ(global->interactionMode, 1) << "the tool stays";
    undo();
    EXPECT_TRUE(shapesIn().empty());
    // Undo takes the shape out of the layer and puts its three corners back in the preview, so the
    // drawing can go on from where it was confirmed.
    EXPECT_EQ(preview(1).vertexCount(), 3);
    EXPECT_EQ(global->interactionMode, 1);
}

void PlanCommitDispatch::aConfirmRequestActsWithoutAGesture() {
    use(1);
    click(0, 0);
    click(4, 0);
    // The refused request keeps the two vertices: the next click makes the third one, and the same
    // request then goes through.
    request(StateHandler::CONFIRM);
    EXPECT_TRUE(shapesIn().empty()) << "a polygon needs three vertices";
    click(4, -4);
    request(StateHandler::CONFIRM);
    EXPECT_EQ(shapesIn().size(), 1u);
    // Cancel leaves the drawing tool with its drawing.
    click(10, 0);
    // The click before it has begun a second shape. Cancelling drops that vertex and returns to
    // tool 0, whereas confirming left the tool in use.
    request(StateHandler::CANCEL);
    EXPECT_EQ(global->interactionMode, 0);
    EXPECT_EQ(preview(1).vertexCount(), 0);
}

void PlanCommitDispatch::aPOIStampLandsInTheSymbolLayerLinkedToTheShapeUnderIt() {
    GeometryItem* room = square(10, 0, 4);
    project->selection().setCurrentStage(stage);
    stage->defaultPOILayer = layer;
    // The stamp goes to the layer in use, symbols, although another one has just been made the
    // stage's default POI layer.
    use(7, symbols);
    // A hover and a step come before the press, so the plan already knows where the pointer is.
    // The point (12, -2) is the middle of the room, which reaches from (10, 0) to (14, -4).
    deliverAt(PickEvent::HOVER_MOVE, 12, -2);
    step();
    deliverAt(PickEvent::HOVER_MOVE, 12, -2);
    deliverAt(PickEvent::PRESS, 12, -2);
    step();
    deliverAt(PickEvent::HOVER_MOVE, 12, -2);
    deliverAt(PickEvent::RELEASE, 12, -2);
    step();
    flush();
    const std::vector<POIItem*> pois = live<POIItem>(symbols);
    ASSERT_EQ(pois.size(), 1u);
    EXPECT_EQ(pois[0]->linkedGeometry(), room);
    EXPECT_EQ(entries(), 1);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores. A new method of the class runs only once it has a row here.
const DispatchRow kRows[] = {
    {"AShortDragRecordsNothing", &PlanCommitDispatch::aShortDragRecordsNothing},
    {"AltAloneDeselectsByRectangleAndShiftAltAdds", &PlanCommitDispatch::altAloneDeselectsByRectangleAndShiftAltAdds},
    {"TheRectangleTakesNoEdgeAndNothingOfOtherLayers",
     &PlanCommitDispatch::theRectangleTakesNoEdgeAndNothingOfOtherLayers},
    {"AMixedSelectionIsNotCloned", &PlanCommitDispatch::aMixedSelectionIsNotCloned},
    {"ASelectionOfOneKindIsClonedByTheDrag", &PlanCommitDispatch::aSelectionOfOneKindIsClonedByTheDrag},
    {"FourVerticesLoseOneThreeNone", &PlanCommitDispatch::fourVerticesLoseOneThreeNone},
    {"ACtrlDragOfAnEdgeCommitsNothingAPlainOneMovesBothEnds",
     &PlanCommitDispatch::aCtrlDragOfAnEdgeCommitsNothingAPlainOneMovesBothEnds},
    {"UndoingAConfirmedShapeRestoresPreviewAndTool", &PlanCommitDispatch::undoingAConfirmedShapeRestoresPreviewAndTool},
    {"AConfirmRequestActsWithoutAGesture", &PlanCommitDispatch::aConfirmRequestActsWithoutAGesture},
    {"APOIStampLandsInTheSymbolLayerLinkedToTheShapeUnderIt", &PlanCommitDispatch::aPOIStampLandsInTheSymbolLayerLinkedToTheShapeUnderIt},
};

} // namespace

// Calls the row's method on this test's own object, so each gesture starts from a freshly built
// fixture.
TEST_P(PlanCommitDispatch, Row) {
    (this->*GetParam().run)();
}

INSTANTIATE_TEST_SUITE_P(Gestures, PlanCommitDispatch, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<DispatchRow>& info) { return info.param.name; });

namespace {

class PlanCommiterDrawing : public PlanCommiterFixture {};

TEST_F(PlanCommiterDrawing, TheRectangleGetsItsFourthCornerLast) {
    use(2);
    click(0, 0);
    click(2, 0);
    EXPECT_EQ(preview(2).vertexCount(), 2);
    // The first two clicks set one side, the third how far the rectangle reaches from it. The
    // fourth corner follows as (0, 0) + (2, 1) - (2, 0) = (0, 1).
    click(2, 1);
    flush();
    const Tulm::Plan::Shape& shape = onlyShape();
    ASSERT_EQ(shape.vertexCount(), 4);
    const double3 expected[] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rounded(shape.vertex(i)), rounded(expected[i])) << i;
    }
    EXPECT_EQ(preview(2).vertexCount(), 0);
}

TEST_F(PlanCommiterDrawing, TheEllipseHas32PointsOrAsLines33) {
    for (bool asLines : {false, true}) {
        asLines ? global->SetFlag("shape.as.lines") : global->ClearFlag("shape.as.lines");
        use(3);
        // Corners (0,0,0) and (4,0,0), the pointer at (4,0,2): centre (2,0,1), half axes 1 along z and 2 along x.
        click(0, 0);
        click(4, 0);
        click(4, 2);
        flush();
        const std::vector<GeometryItem*> shapes = shapesIn();
        ASSERT_FALSE(shapes.empty());
        // Both passes draw into the same layer, so the shape of the current pass is the last one
        // in the list.
        const Tulm::Plan::Shape& shape = *shapes.back()->shape();
        ASSERT_EQ(shape.vertexCount(), asLines ? 33 : 32);
        for (int i = 0; i < shape.vertexCount(); ++i) {
            const double3 p = shape.vertex(i);
            // The ellipse equation with the squared half axes 4 along x and 1 along z: each point
            // has to give 1.
            EXPECT_NEAR((p.x - 2) * (p.x - 2) / 4 + (p.z - 1) * (p.z - 1), 1.0, 1e-9) << i;
        }
        if (asLines) {
            // The 33rd point repeats the first one exactly, as a line does not close by itself the
            // way a polygon does.
            EXPECT_EQ(shape.vertex(32), shape.vertex(0));
            EXPECT_TRUE(shape.feature.featureType & Tulm::Impl::FeatureType::Lines);
        } else {
            EXPECT_TRUE(shape.feature.featureType & Tulm::Impl::FeatureType::Polygons);
        }
    }
}

TEST_F(PlanCommiterDrawing, AClickOnTheFirstVertexConfirmsFromThreeOn) {
    use(1);
    click(0, 0);
    click(4, 0);
    click(0, 0); // two vertices: the shape is not closed yet
    flush();
    EXPECT_TRUE(shapesIn().empty());
    EXPECT_EQ(preview(1).vertexCount(), 2) << "the repeated vertex would make it cross itself";
    click(4, -4);
    click(0, 0);
    flush();
    // The drawing went on from the two vertices that were kept, so the last click on (0, 0) finds
    // three and closes the shape.
    EXPECT_EQ(onlyShape().vertexCount(), 3);
    // Lines closed by a click end where they began; confirmed by request they stay open.
    global->SetFlag("shape.as.lines");
    click(10, 0);
    click(14, 0);
    click(14, -4);
    click(10, 0);
    request(StateHandler::CONFIRM);
    click(20, 0);
    click(24, 0);
    request(StateHandler::CONFIRM);
    flush();
    const std::vector<GeometryItem*> shapes = shapesIn();
    ASSERT_EQ(shapes.size(), 3u);
    // Three corners and the repeated first one make four vertices.
    EXPECT_EQ(shapes[1]->shape()->vertexCount(), 4);
    EXPECT_EQ(shapes[1]->shape()->vertex(3), shapes[1]->shape()->vertex(0));
    // Two vertices are enough for lines confirmed by request, where a polygon needs three.
    EXPECT_EQ(shapes[2]->shape()->vertexCount(), 2);
}

TEST_F(PlanCommiterDrawing, ACrossingClickIsDropped) {
    use(1);
    click(0, 0);
    click(4, 0);
    click(4, -4);
    click(0, -4);
    flush();
    const int before = entries();
    // At x = 4 the new edge would be at z = -4 + 2 * 4 / 6 = -2.67, between the ends of the side
    // it meets, so the vertex is refused and the preview stays at four.
    click(6, -2); // the edge from (0,0,-4) to it crosses (4,0,0)-(4,0,-4)
    flush();
    EXPECT_EQ(preview(1).vertexCount(), 4);
    EXPECT_EQ(entries(), before);
}

TEST_F(PlanCommiterDrawing, DegenerateCornersAndRefusingLayersRecordNothing) {
    // A corner on the last one: no edge, so no rectangle or ellipse (and no point of NaN).
    for (int tool : {2, 3}) {
        use(tool);
        click(0, 0);
        click(0, 0);
        flush();
        // The second click on the same point adds nothing. A click elsewhere is then taken as the
        // second corner, and a repeat of that one is dropped in turn, so the third corner is never
        // reached.
        EXPECT_EQ(preview(tool).vertexCount(), 1) << tool;
        click(3, 0);
        click(3, 0);
        flush();
        EXPECT_EQ(preview(tool).vertexCount(), 2) << tool;
        EXPECT_TRUE(shapesIn().empty()) << tool;
        // The rectangle tool is used again below, and corners left in its preview would count
        // towards that drawing.
        preview(tool).clear();
    }
    // The route layer takes no geometry: the confirming click makes nothing and keeps the corners.
    use(2, routes);
    click(0, 0);
    click(2, 0);
    flush();
    const int before = entries();
    click(2, 1);
    flush();
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(shapesIn(routes).empty());
    // The two corners are still there after the refused click, so the user can change the layer
    // and finish the rectangle.
    EXPECT_EQ(preview(2).vertexCount(), 2);
    // Nor does a symbol layer take a drawn graph.
    preview(2).clear();
    use(5, symbols);
    click(0, 0);
    click(4, 0);
    request(StateHandler::CONFIRM);
    EXPECT_TRUE(live<GraphNodeItem>(symbols).empty());
    EXPECT_TRUE(live<GraphNodeItem>(routes).empty());
}

class PlanCommiterGraph : public PlanCommiterFixture {};

TEST_F(PlanCommiterGraph, ThreeFreeVerticesGiveThreeNodesAndTwoEdges) {
    use(5, routes);
    click(0, 0);
    click(4, 0);
    click(4, -4);
    request(StateHandler::CONFIRM);
    const std::vector<GraphNodeItem*> nodes = live<GraphNodeItem>(routes);
    ASSERT_EQ(nodes.size(), 3u);
    // Edges join each vertex to the next and the chain stays open, so three vertices give two
    // edges.
    EXPECT_EQ(links().size(), 2u);
    EXPECT_EQ(preview(5).vertexCount(), 0);
    undo();
    EXPECT_TRUE(live<GraphNodeItem>(routes).empty());
    // One undo takes back the nodes and edges together and returns the drawing to the preview with
    // its three vertices.
    EXPECT_EQ(preview(5).vertexCount(), 3);
}

TEST_F(PlanCommiterGraph, TwoVerticesOnOneEdgeSplitItInOrder) {
    GraphNodeItem* from = node(0, 0);
    GraphNodeItem* to = node(10, 0);
    GraphEdgeItem* e = edge(from, to);
    use(5, routes);
    // The vertices are drawn against the direction of the edge, first at 7 and then at 3. The
    // split has to sort them along the edge, giving from, 3, 7, to.
    click(7, 0);
    click(3, 0); // the second, nearer the edge's from node
    request(StateHandler::CONFIRM);
    EXPECT_TRUE(e->isRemoved());
    GraphNodeItem* first = nullptr;
    GraphNodeItem* second = nullptr;
    // The new nodes are told apart by their x, so the test does not rely on the order in which
    // they were made.
    for (GraphNodeItem* n : live<GraphNodeItem>(routes)) {
        const double x = n->planNode()->point.x;
        first = std::abs(x - 7) < 1e-9 ? n : first;
        second = std::abs(x - 3) < 1e-9 ? n : second;
    }
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(linked(from, second));
    EXPECT_TRUE(linked(second, first));
    EXPECT_TRUE(linked(first, to));
    // The edge has become three pieces. The one from 3 to 7 also serves as the drawn link between
    // the two vertices, so no further edge is added for it.
    EXPECT_EQ(links().size(), 3u) << "and no direct edge between the two";
    undo();
    EXPECT_FALSE(e->isRemoved()) << "undo brings the split edge back";
    EXPECT_EQ(links().size(), 1u);
}

TEST_F(PlanCommiterGraph, ConsecutiveVerticesOnOneNodeAreNotJoined) {
    GraphNodeItem* hub = node(0, 0);
    use(5, routes);
    click(0, 0);
    click(5, 0);
    click(5, -5);
    click(0, 0);
    request(StateHandler::CONFIRM);
    // Four clicks, but the first and the last snap to the hub: the hub and two new nodes make
    // three, and the three drawn sides are three edges that close the loop.
    EXPECT_EQ(live<GraphNodeItem>(routes).size(), 3u) << "the loop reuses the node";
    EXPECT_EQ(links().size(), 3u);
    EXPECT_TRUE(linked(hub, links()[0].second) || linked(links()[2].first, hub));
}

// A vertex snapped to a node or an edge whose item was removed before Enter (as an undo of its making leaves it)
// is a free vertex: nothing is joined to, or split from, the removed item.
TEST_F(PlanCommiterGraph, ATargetRemovedWhileDrawingGivesAFreeVertex) {
    GraphNodeItem* hub = node(0, 0);
    GraphNodeItem* a = node(0, -6);
    GraphNodeItem* b = node(10, -6);
    GraphEdgeItem* e = edge(a, b);
    use(5, routes);
    click(0, 0);  // on the node
    click(5, -6); // on the edge
    click(5, 3);
    // The preview keeps one link per vertex to what that vertex snapped to. These asserts make
    // sure the links are really set; without them the test would prove nothing about removed
    // targets.
    ASSERT_EQ(preview(5).links.size(), 3u);
    ASSERT_EQ(preview(5).links[0], static_cast<Tulm::Plan::Object*>(hub->planNode())) << "snapped to the node";
    ASSERT_EQ(preview(5).links[1], static_cast<Tulm::Plan::Object*>(e->planEdge())) << "snapped to the edge";
    // The items are marked removed behind the drawing's back, while the preview's links still
    // point to them. The commit has to look at that mark and not merely at whether a link is set.
    hub->setRemoved(true);
    e->setRemoved(true);
    request(StateHandler::CONFIRM);
    const std::vector<GraphNodeItem*> nodes = live<GraphNodeItem>(routes);
    // The hub no longer counts as live, so of the old nodes a and b remain, and each of the three
    // vertices gets a node of its own.
    EXPECT_EQ(nodes.size(), 5u) << "a and b, and three new nodes";
    EXPECT_TRUE(hub->isRemoved());
    EXPECT_TRUE(e->isRemoved());
    for (const auto& [from, to] : links()) {
        EXPECT_TRUE(from != hub && to != hub) << "nothing joined to the removed node";
        EXPECT_TRUE(from != a && to != a && from != b && to != b) << "the removed edge is not split";
    }
    EXPECT_EQ(links().size(), 2u) << "the drawn chain alone";
}

// What a node dropped in navigation does, by what lies under the drop and whether Ctrl is held.
class PlanNodeDrop : public PlanCommiterFixture {
protected:
    // Nodes are given as x and z directly, so this one lies at (0, 0, 5), away from the targets
    // around z = 0. It is selected so that the drop moves or links this node.
    PlanNodeDrop() {
        dragged = node(0, 5);
        select(dragged);
        step();
    }
    void drop(double x, double z, bool ctrl) {
        // Ctrl is set and stepped before the press, so the whole drag sees it, and it is released
        // after the flush so that a second drag in the same test starts without it.
        hold(ctrl ? kCtrl : 0);
        step();
        dragFromTo(0, 5, x, z);
        flush();
        hold(0);
    }
    GraphNodeItem* dragged = nullptr;
};

TEST_F(PlanNodeDrop, OntoANodeMergesIt) {
    GraphNodeItem* m = node(6, 0);
    GraphNodeItem* far = node(6, -6);
    edge(m, far);
    drop(6, 0, false);
    EXPECT_TRUE(m->isRemoved());
    // The edge from m to far now leads from the dragged node to far, which also takes over the
    // place of m. A single undo brings back m, its edge and the old position.
    EXPECT_TRUE(linked(dragged, far)) << "its edges now start at the dragged node";
    EXPECT_EQ(rounded(dragged->planNode()->point), rounded(double3(6, 0, 0)));
    undo();
    EXPECT_FALSE(m->isRemoved());
    EXPECT_TRUE(linked(m, far));
    EXPECT_EQ(dragged->planNode()->point, double3(0, 0, 5));
}

TEST_F(PlanNodeDrop, MergingIntoTheOtherEndOfItsEdgeLeavesNoLoop) {
    GraphNodeItem* m = node(6, 0);
    GraphEdgeItem* e = edge(dragged, m);
    drop(6, 0, false);
    EXPECT_TRUE(m->isRemoved());
    EXPECT_TRUE(e->isRemoved()) << "the edge would join the node to itself";
    EXPECT_TRUE(links().empty());
    undo();
    EXPECT_FALSE(m->isRemoved());
    EXPECT_FALSE(e->isRemoved()) << "one undo step brings back both";
    EXPECT_TRUE(linked(dragged, m));
}

TEST_F(PlanNodeDrop, CtrlOntoANodeAlreadyLinkedKeepsOneEdge) {
    GraphNodeItem* m = node(6, 0);
    edge(dragged, m);
    GraphEdgeItem* back = edge(m, dragged);
    drop(6, 0, true);
    // The Ctrl drop asks for a second edge from the dragged node to m. As edges are directed, that
    // pair counts as a repeat of the first edge but not of the one that leads back, so two remain.
    EXPECT_EQ(links().size(), 2u) << "the repeated pair is queued away, the opposite direction stays";
    EXPECT_FALSE(back->isRemoved());
}

TEST_F(PlanNodeDrop, CtrlOntoANodeLinksToIt) {
    GraphNodeItem* m = node(6, 0);
    drop(6, 0, true);
    EXPECT_TRUE(linked(dragged, m));
    // With Ctrl the drag draws a link and does not move the node, which is still at z = 5
    // afterwards. The selection goes to the node it was linked to.
    EXPECT_EQ(dragged->planNode()->point, double3(0, 0, 5)) << "the dragged node stays";
    EXPECT_TRUE(isSelected(m));
}

TEST_F(PlanNodeDrop, OntoAnEdgeSplitsIt) {
    GraphNodeItem* a = node(0, 0);
    GraphNodeItem* b = node(10, 0);
    GraphEdgeItem* e = edge(a, b);
    // The drop point is the middle of the edge, away from both ends, so it hits the edge and
    // neither node. The edge from a to b is replaced by one from a to the dragged node and one
    // from there to b.
    drop(5, 0, false);
    EXPECT_TRUE(e->isRemoved());
    EXPECT_TRUE(linked(a, dragged));
    EXPECT_TRUE(linked(dragged, b));
    undo();
    EXPECT_FALSE(e->isRemoved());
    EXPECT_EQ(links().size(), 1u);
    EXPECT_EQ(dragged->planNode()->point, double3(0, 0, 5));
}

TEST_F(PlanNodeDrop, CtrlOntoAnEdgeSplitsItWithANewNode) {
    GraphNodeItem* a = node(0, 0);
    GraphNodeItem* b = node(10, 0);
    GraphEdgeItem* e = edge(a, b);
    drop(5, 0, true);
    EXPECT_TRUE(e->isRemoved());
    const std::vector<GraphNodeItem*> nodes = live<GraphNodeItem>(routes);
    ASSERT_EQ(nodes.size(), 4u);
    // The layer keeps its items in order, so the node made by the drop comes after the dragged
    // one, a and b.
    GraphNodeItem* made = nodes.back();
    EXPECT_TRUE(linked(dragged, made));
    EXPECT_TRUE(linked(a, made));
    // The halves keep the direction of the split edge, a to made to b, and the drawn link comes in
    // from the dragged node as a third edge.
    EXPECT_TRUE(linked(made, b));
    EXPECT_TRUE(isSelected(made));
}

TEST_F(PlanNodeDrop, CtrlOntoNothingDrawsANewLink) {
    drop(8, 8, true);
    const std::vector<GraphNodeItem*> nodes = live<GraphNodeItem>(routes);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(rounded(nodes[1]->planNode()->point), rounded(double3(8, 0, 8)));
    EXPECT_TRUE(linked(dragged, nodes[1]));
    // The new node and the link to it form one entry, so a single undo would take back both.
    EXPECT_EQ(entries(), 1);
}

TEST_F(PlanNodeDrop, OntoAShapeMovesAndLinksItAndOffUnlinks) {
    GeometryItem* room = square(10, 0, 4);
    stage->defaultGraphNodeLayer = layer;
    step();
    drop(10, -2, false); // on its left edge
    EXPECT_EQ(rounded(dragged->planNode()->point), rounded(double3(10, 0, -2)));
    EXPECT_EQ(dragged->linkedGeometry(), room);
    hold(0);
    step();
    // The room ends at x = 14, so the drop at x = 20 lies outside it and the link is cleared.
    // Undoing this move has to bring back the link along with the position.
    dragFromTo(10, -2, 20, -2);
    flush();
    EXPECT_EQ(dragged->linkedGeometry(), nullptr);
    undo();
    EXPECT_EQ(dragged->linkedGeometry(), room);
}

} // namespace
