// The shape menu's operations against geosop on the same shapes: what replaces the sources, one history entry per
// use, undo bringing the sources back, and the cases where nothing may be removed.
#include "studio/editing/ShapeAction.h"

#include "studio/editing/ConfirmBoxDelegatorBufferOp.h"
#include "studio/widgets/ConfirmBoxFlags.h"
#include "studio/widgets/ConfirmBoxManager.h"

#include "studio/document/FeatureEditing.h"
#include "studio/document/POIItem.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"

#include "GeometryFixture.h"
#include "Tulm/UI/HeadlessUI.h"

#include <algorithm>
#include <cmath>

using namespace GeometryTests;
using Tulm::Studio::IntegrationUI::BufferParameters;
using Tulm::Studio::IntegrationUI::POIItem;
using Tulm::Studio::IntegrationUI::ShapeOperationContext;
namespace ShapeAction = Tulm::Studio::IntegrationUI::ShapeAction;
namespace FeatureEditing = Tulm::Impl::FeatureEditing;

namespace {

// The two operands as text for geosop. They must describe the same figures as square(0, 0, 2) and
// square(1, 1, 2), which the boolean test adds to the layer. The squares share the unit square
// from (1, 1) to (2, 2), so the union covers 7, the intersection 1, either difference 3 and the
// symmetric difference 6.
constexpr const char* kA = "POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))";
constexpr const char* kB = "POLYGON ((1 1, 3 1, 3 3, 1 3, 1 1))";

// The tests here share one pattern: add shapes to the layer, run frame(), call an action on
// context() and pick(), then call flush() before looking at the outcome. Geometry is compared by
// the area in which result and expectation differ, because the same region can be written with
// another start vertex or direction. The history is read through entries() and lastEntry().
class ShapeActions : public GeometryFixture {
protected:
    // Results go to the fixture's own layer, with no name given and no callback for created items.
    // Tests that need another layer, a name or a callback build their context themselves.
    ShapeOperationContext context() const { return ShapeOperationContext{layer, "", nullptr}; }
    // The order of the list is kept and matters: Difference cuts the later shapes out of the first
    // one.
    std::vector<Identifiable*> pick(std::initializer_list<GeometryItem*> items) const {
        return std::vector<Identifiable*>(items.begin(), items.end());
    }
    // All present shapes of the layer as one WKT (their parts side by side).
    std::string layerWkt() const {
        std::string parts;
        for (GeometryItem* g : shapesIn()) {
            std::string one = wkt(g->shape()->feature);
            // Strips the outermost pair of parentheses so that several texts can be joined under
            // one MULTIPOLYGON. For example "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))" leaves "((0 0,
            // 1 0, 1 1, 0 0))", which is one polygon of the list. The cut relies on the closing
            // parenthesis being the last character. A text without any parenthesis, as for an
            // empty shape, adds nothing.
            const size_t open = one.find('(');
            if (open != std::string::npos) {
                one = one.substr(open + 1, one.size() - open - 2);
                parts += (parts.empty() ? "" : ", ") + one;
            }
        }
        // WKT has no empty list in parentheses, so a layer without shapes must be written with the
        // word EMPTY.
        return parts.empty() ? "MULTIPOLYGON EMPTY" : "MULTIPOLYGON (" + parts + ")";
    }
    static double area(const std::string& text) { return geosopArea(text); }
};

// Each row runs one operation on the same two squares. Difference appears twice because it is the
// one operation here whose result depends on the order of the selection.
TEST_F(ShapeActions, BooleanOperationsMatchGeosopAndUndoRestoresTheSources) {
    struct Case {
        void (*operation)(const ShapeOperationContext&, const ShapeAction::SelectedObjects&, bool);
        bool reversed;
        const char* geosopOp;
        const char* entry;
    } cases[] = {
        {&ShapeAction::Union, false, "union", "Shape - Union"},
        {&ShapeAction::Intersection, false, "intersection", "Shape - Intersection"},
        {&ShapeAction::Difference, false, "difference", "Shape - Difference"},
        {&ShapeAction::Difference, true, "difference", "Shape - Difference"},
        {&ShapeAction::SymmetricDifference, false, "symDifference", "Shape - Symmetric Difference"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.geosopOp) + (c.reversed ? " B then A" : ""));
        // History and layer are emptied for each row, otherwise the count of one entry and the
        // shapes read back would include those of the row before.
        manager().clear();
        layer->items.clear();
        GeometryItem* a = addShape(square(0, 0, 2), "A");
        GeometryItem* b = addShape(square(1, 1, 2), "B");
        frame();
        c.operation(context(), c.reversed ? pick({b, a}) : pick({a, b}), false);
        flush();
        // The operand that geosop gets as -a has to be the shape picked first, so the texts swap
        // together with the selection.
        const std::string first = c.reversed ? kB : kA;
        const std::string second = c.reversed ? kA : kB;
        const std::string expected = geosop("-a '" + first + "' -b '" + second + "' " + c.geosopOp);
        EXPECT_TRUE(a->isRemoved());
        EXPECT_TRUE(b->isRemoved());
        ASSERT_FALSE(shapesIn().empty());
        // Zero differing area means that the regions are equal, whatever the number of shapes the
        // result is spread over. The tolerance covers rounding only.
        EXPECT_NEAR(differenceArea(layerWkt(), expected), 0.0, 1e-9) << layerWkt() << " vs " << expected;
        EXPECT_EQ(entries(), 1);
        EXPECT_EQ(lastEntry(), c.entry);
        undo();
        EXPECT_FALSE(a->isRemoved());
        EXPECT_FALSE(b->isRemoved());
        // Two shapes after the undo means that the sources are back and the result is gone as
        // well.
        EXPECT_EQ(shapesIn().size(), 2u);
    }
}

// The expectation is built by taking B, C and D away one after the other. A covers 16; B removes
// 1, C another 0.75 because a quarter of it lies in B, and D removes 1 because only its part from
// (3, 0) to (4, 1) lies in A. That leaves 13.25.
TEST_F(ShapeActions, DifferenceOfSeveralTakesEveryLaterShapeAway) {
    GeometryItem* a = addShape(square(0, 0, 4), "A");
    GeometryItem* b = addShape(square(1, 1, 1), "B");
    GeometryItem* c = addShape(square(1.5, 1.5, 1), "C");
    GeometryItem* d = addShape(square(3, -1, 2), "D");
    frame();
    ShapeAction::Difference(context(), pick({a, b, c, d}), false);
    flush();
    std::string chained = "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))";
    for (const char* hole :
         {"POLYGON ((1 1, 2 1, 2 2, 1 2, 1 1))", "POLYGON ((1.5 1.5, 2.5 1.5, 2.5 2.5, 1.5 2.5, 1.5 1.5))",
          "POLYGON ((3 -1, 5 -1, 5 1, 3 1, 3 -1))"}) {
        chained = geosop("-a '" + chained + "' -b '" + hole + "' difference");
    }
    EXPECT_NEAR(differenceArea(layerWkt(), chained), 0.0, 1e-9) << layerWkt() << " vs " << chained;
}

// An empty result and a refused operation are different things. Two disjoint squares intersect
// successfully in nothing, so both go in one undoable entry, while a single shape is no input for
// an intersection and leaves neither a change nor an entry.
TEST_F(ShapeActions, DisjointIntersectionRemovesBothAndASingleShapeStays) {
    GeometryItem* a = addShape(square(0, 0, 1), "A");
    GeometryItem* b = addShape(square(5, 5, 1), "B");
    frame();
    ShapeAction::Intersection(context(), pick({a}), false);
    flush();
    EXPECT_FALSE(a->isRemoved()) << "one shape cannot be intersected: it must stay";
    EXPECT_EQ(entries(), 0);

    ShapeAction::Intersection(context(), pick({a, b}), false);
    flush();
    EXPECT_TRUE(shapesIn().empty());
    EXPECT_EQ(entries(), 1);
    undo();
    EXPECT_EQ(shapesIn().size(), 2u);
}

TEST_F(ShapeActions, NothingIsRemovedWhenTheOperationFailsOrTheLayerRefusesTheResults) {
    // A bow tie is no valid polygon: the geometry library refuses it.
    GeometryItem* bowtie = addShape(polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), "X");
    GeometryItem* b = addShape(square(0, 0, 1), "B");
    frame();
    // The sides of the bow tie cross at (1, 1). The valid square picked with it must survive too,
    // since sources may only go once a result exists.
    ShapeAction::Union(context(), pick({bowtie, b}), false);
    flush();
    EXPECT_FALSE(bowtie->isRemoved());
    EXPECT_FALSE(b->isRemoved());
    EXPECT_EQ(entries(), 0);

    GeometryItem* c = addShape(square(0.5, 0.5, 1), "C");
    Layer* reference = addLayer(stage, LayerType::Reference, "ref");
    frame();
    // Both squares are valid and overlap, so the Reference layer as target is the only reason left
    // for the refusal.
    ShapeAction::Union(ShapeOperationContext{reference, "", nullptr}, pick({b, c}), false);
    flush();
    EXPECT_FALSE(b->isRemoved());
    EXPECT_FALSE(c->isRemoved());
    EXPECT_EQ(entries(), 0);
}

// One selection mixes a shape that can be cut with one that cannot. The square of area 16 becomes
// four pieces of area 4, and the triangle is passed over without stopping the rest.
TEST_F(ShapeActions, DivideIntoQuartersCutsRectanglesAndLeavesTrianglesAlone) {
    GeometryItem* rect = addShape(square(0, 0, 4), "R");
    GeometryItem* triangle = addShape(polygon({{10, 0}, {12, 0}, {11, 2}}), "T");
    int created = 0;
    frame();
    // The callback counts the created pieces in a local variable captured by reference, so the
    // flush has to happen inside this test before the count is read.
    ShapeAction::Divide(ShapeOperationContext{layer, "piece", [&](GeometryItem*) { ++created; }},
                        pick({rect, triangle}), 2, 2);
    flush();
    EXPECT_TRUE(rect->isRemoved());
    EXPECT_FALSE(triangle->isRemoved());
    EXPECT_EQ(created, 4);
    int rectangles = 0;
    for (GeometryItem* g : shapesIn()) {
        // The triangle is still in the layer and is neither named "piece" nor a parallelogram, so
        // it is left out of the checks on the pieces.
        if (g == triangle) {
            continue;
        }
        EXPECT_EQ(g->name, "piece");
        EXPECT_NEAR(area(wkt(g->shape()->feature)), 4.0, 1e-9);
        rectangles += FeatureEditing::isParallelogram(g->shape()->feature) ? 1 : 0;
    }
    EXPECT_EQ(rectangles, 4);
    EXPECT_EQ(lastEntry(), "Shape - Division");
}

TEST_F(ShapeActions, DivideHorizontallyCutsParallelToTheFirstSideThroughTheMiddle) {
    // P0 (0,0), P1 (4,0), P2 (5,2), P3 (1,2): the cut runs from (2,0) to (3,2).
    GeometryItem* p = addShape(polygon({{0, 0}, {4, 0}, {5, 2}, {1, 2}}), "P");
    frame();
    // The counts 2 and 1 split the side P0 P1 and its opposite side in two and leave the other
    // pair whole. The cut joins the two midpoints, runs parallel to P0 P3 and halves the area of
    // 8.
    ShapeAction::Divide(context(), pick({p}), 2, 1);
    flush();
    ASSERT_EQ(shapesIn().size(), 2u);
    const std::string left = "POLYGON ((0 0, 2 0, 3 2, 1 2, 0 0))";
    const std::string right = "POLYGON ((2 0, 4 0, 5 2, 3 2, 2 0))";
    const std::string one = wkt(shapesIn()[0]->shape()->feature);
    const std::string two = wkt(shapesIn()[1]->shape()->feature);
    // The order in which the pieces enter the layer is left open, so each one is held against both
    // halves and the smaller difference counts.
    EXPECT_NEAR(std::min(differenceArea(one, left), differenceArea(one, right)), 0.0, 1e-9);
    EXPECT_NEAR(std::min(differenceArea(two, left), differenceArea(two, right)), 0.0, 1e-9);
}

TEST_F(ShapeActions, BufferMatchesGeosopAndOutlineMakesABand) {
    GeometryItem* line = addShape(lines({{{0, 0}, {4, 0}, {4, 3}}}), "L");
    frame();
    // Cap and joint style 1 are the round ones, which is also what geosop's buffer uses when only
    // a distance is given.
    BufferParameters round;
    round.distance = 0.5f;
    round.endCapStyle = 1;
    round.jointStyle = 1;
    ShapeAction::Buffer(context(), pick({line}), round);
    flush();
    ASSERT_EQ(shapesIn().size(), 1u);
    EXPECT_NEAR(differenceArea(layerWkt(), geosop("-a 'LINESTRING (0 0, 4 0, 4 3)' buffer 0.5")), 0.0, 1e-9);
    EXPECT_EQ(lastEntry(), "Shape - Buffer");

    manager().clear();
    layer->items.clear();
    GeometryItem* area = addShape(square(0, 0, 4), "A");
    frame();
    // With outline set, the border of the square is buffered like a closed line. The result
    // reaches 0.5 to both sides of it and leaves a 3 by 3 hole, where a plain buffer would give
    // one filled, larger square.
    BufferParameters band = round;
    band.outline = true;
    ShapeAction::Buffer(context(), pick({area}), band);
    flush();
    ASSERT_EQ(shapesIn().size(), 1u);
    const Feature& result = shapesIn()[0]->shape()->feature;
    EXPECT_EQ(result.outerRingCount(), 1);
    EXPECT_EQ(result.segments.size(), 2u) << "a band has a hole";
    EXPECT_NEAR(differenceArea(layerWkt(), geosop("-a 'LINESTRING (0 0, 4 0, 4 4, 0 4, 0 0)' buffer 0.5")), 0.0, 1e-9);
}

// The values entered in the box outlast its closing, even when it was cancelled, while only a
// confirmation changes the document.
TEST_F(ShapeActions, TheBufferBoxKeepsItsValuesAndBuffersTheSelectionOnConfirm) {
    using Tulm::Studio::ConfirmBoxManager;
    using Tulm::Studio::IntegrationUI::ConfirmBoxDelegatorBufferOp;
    // The box manager is one shared instance, so a box left by another test would bring its own
    // values instead of the defaults checked below.
    ConfirmBoxManager::instance().clear();
    GeometryItem* line = addShape(lines({{{0, 0}, {4, 0}}}), "L");
    // The context names only the target layer. What gets buffered is the selection, so the line
    // has to be selected.
    project->selection().Add(line);
    frame();
    ShapeAction::OpenBufferBox(context());
    ConfirmBoxDelegatorBufferOp* box = ConfirmBoxDelegatorBufferOp::Find();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->flags & Tulm::Studio::OpenRequest);
    EXPECT_FLOAT_EQ(box->parameters.distance, 0.1f);
    EXPECT_EQ(box->parameters.endCapStyle, 2);
    box->parameters.distance = 0.5f;
    box->parameters.endCapStyle = 1;
    box->parameters.jointStyle = 1;
    box->onClose(Tulm::Studio::ConfirmBoxCancelled);
    flush();
    EXPECT_FALSE(line->isRemoved());
    EXPECT_EQ(entries(), 0);

    ShapeAction::OpenBufferBox(context());
    box = ConfirmBoxDelegatorBufferOp::Find();
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->parameters.distance, 0.5f) << "a second opening shows the values entered before";
    EXPECT_EQ(box->parameters.endCapStyle, 1);
    box->onClose(Tulm::Studio::ConfirmBoxConfirmed);
    flush();
    EXPECT_TRUE(line->isRemoved());
    EXPECT_NEAR(differenceArea(layerWkt(), geosop("-a 'LINESTRING (0 0, 4 0)' buffer 0.5")), 0.0, 1e-9);
    EXPECT_STREQ(box->title(), "Buffer Operation");

    // A box whose layer is gone does nothing.
    box->context.targetLayer = nullptr;
    // No expectation follows: the confirmation must simply return without using the null layer.
    box->onClose(Tulm::Studio::ConfirmBoxConfirmed);
    // The manager outlives this fixture, so the box is removed before the document its context
    // refers to is gone.
    ConfirmBoxManager::instance().clear();
}

// The form corrects its values while it is drawn, so one rendered frame must bring a distance of
// 100 down to 32 and a quality of 9 down to 3. The cap style is already in range and stays at 2.
TEST_F(ShapeActions, TheBufferFormKeepsItsValuesInRange) {
    Tulm::Studio::IntegrationUI::ConfirmBoxDelegatorBufferOp box(1, 0, context());
    box.parameters.distance = 100.0f;
    box.parameters.segmentQuality = 9;
    HeadlessUI ui;
    ui.frame(HeadlessUI::inWindow("form", ImVec2(400, 300), [&] { box.onRender(); }));
    EXPECT_FLOAT_EQ(box.parameters.distance, 32.0f);
    EXPECT_EQ(box.parameters.segmentQuality, 3);
    EXPECT_EQ(box.parameters.endCapStyle, 2);
    EXPECT_TRUE(box.flags & Tulm::Studio::KeepOnClose);
}

// The last two arguments are the axis, 0 for x, and the side, where -1 is left and 0 is the
// centre. The left edges start at 1, 3 and 6, so the group's left edge is 1. The second alignment
// works on the shapes as the first one left them.
TEST_F(ShapeActions, AlignMovesEveryShapeInOneEntry) {
    GeometryItem* a = addShape(square(1, 0, 1), "A");
    GeometryItem* b = addShape(square(3, 2, 2), "B");
    GeometryItem* c = addShape(square(6, 5, 1), "C");
    frame();
    ShapeAction::Align(context(), pick({a, b, c}), 0, -1);
    flush();
    for (GeometryItem* g : {a, b, c}) {
        const Tulm::Plan::Bounds box = g->shape()->bounds();
        EXPECT_DOUBLE_EQ(box.center.x - box.halfExtents.x, 1.0) << g->name;
    }
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(lastEntry(), "Shape - Align Left");

    ShapeAction::Align(context(), pick({a, b, c}), 0, 0);
    flush();
    // Group box x 1..3 after the first alignment: centre 2.
    for (GeometryItem* g : {a, b, c}) {
        EXPECT_DOUBLE_EQ(g->shape()->bounds().center.x, 2.0) << g->name;
    }
    // One undo for each alignment, which returns A to x 1..2 and C to x 6..7.
    undo();
    undo();
    EXPECT_DOUBLE_EQ(a->shape()->bounds().center.x, 1.5);
    EXPECT_DOUBLE_EQ(c->shape()->bounds().center.x, 6.5);
}

// A shape of two polygons is replaced by one shape for each polygon, while a shape with only one
// part is left as it is.
TEST_F(ShapeActions, CascadeSplitsPartsAndKeepsHoles) {
    const Ring outer = {{10, 0}, {14, 0}, {14, 4}, {10, 4}};
    const Ring hole = {{11, 1}, {12, 1}, {12, 2}, {11, 2}};
    GeometryItem* two = addShape(polygons({{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, {outer, hole}}), "two");
    GeometryItem* single = addShape(square(20, 20, 1), "one");
    frame();
    ShapeAction::Cascade(context(), pick({two, single}));
    flush();
    EXPECT_TRUE(two->isRemoved());
    EXPECT_FALSE(single->isRemoved());
    const auto shapes = shapesIn();
    ASSERT_EQ(shapes.size(), 3u);
    // The untouched single shape comes first in the layer, followed by the parts in the order they
    // had in the source.
    EXPECT_EQ(shapes[1]->shape()->feature.segments.size(), 1u);
    const Feature& holed = shapes[2]->shape()->feature;
    ASSERT_EQ(holed.segments.size(), 2u);
    // The parent index counts within the new feature, so the hole must point to segment 0, its own
    // outer ring, although another polygon stood before that ring in the source. The area is 16
    // minus the hole's 1.
    EXPECT_EQ(holed.segments[1].parent, 0);
    EXPECT_NEAR(area(wkt(holed)), 15.0, 1e-9);
    EXPECT_EQ(lastEntry(), "Shape - Cascade");
}

TEST_F(ShapeActions, OriginatePutsTheBoundsCornerAtTheOrigin) {
    Feature f = lines({});
    const Feature::Vertex v[2] = {{2, 0, -3}, {4, 0, 5}};
    Feature::appendSegment(f, Tulm::Impl::SegmentType::Polyline, v, 2);
    GeometryItem* g = addShape(f, "G");
    frame();
    ShapeAction::Originate(context(), pick({g}));
    flush();
    // The corner that moves to the origin is the one with the smallest x and the largest z, here
    // (2, 5). Both vertices shift by -2 in x and -5 in z, so (2, -3) becomes (0, -8).
    EXPECT_EQ(g->shape()->feature.vertices[0], Feature::Vertex(0, 0, -8));
    EXPECT_EQ(g->shape()->feature.vertices[1], Feature::Vertex(2, 0, 0));
    EXPECT_EQ(lastEntry(), "Shape - Originate");
}

// Each selected shape gets one POI in the symbol layer, in selection order, so index i on both
// sides belongs together. Afterwards the POIs are selected in place of the shapes.
TEST_F(ShapeActions, GeneratedPOIsAreLinkedPlacedAndSelected) {
    Layer* symbols = addLayer(stage, LayerType::Symbol, "pois");
    std::vector<Identifiable*> selection;
    for (int i = 0; i < 3; ++i) {
        selection.push_back(addShape(square(i * 10.0, 0, 2), std::string(1, char('a' + i))));
    }
    frame();
    ShapeAction::GenerateLinkedPOIs(selection, symbols);
    flush();
    ASSERT_EQ(symbols->items.size(), 3u);
    const auto& selected = project->selection().selected();
    EXPECT_EQ(selected.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        POIItem* poi = symbols->items[i]->asPOIItem();
        ASSERT_NE(poi, nullptr);
        auto* geometry = selection[i]->asGeometryItem();
        EXPECT_EQ(poi->linkedGeometry(), geometry);
        EXPECT_EQ(poi->getPositionAccurate(), geometry->getPositionAccurate());
        EXPECT_TRUE(selected.contains(poi));
    }
    EXPECT_EQ(lastEntry(), "Shape - Generate And Link To..");
}

} // namespace
