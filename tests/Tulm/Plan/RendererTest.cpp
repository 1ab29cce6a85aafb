// The engine's plan renderer drawing into a draw list on the no-op back end, read back from the list's buffers:
// the node rings by their flags, the edge arrows, the empty label's text, fills, boxes, halos and the size pushes.
#include "RecordedDraws.h"
#include "Tulm/Draw/SharedContext.h"
#include "TopDownPick.h"

#include "Tulm/Plan/GraphEdge.h"
#include "Tulm/Plan/Label.h"
#include "Tulm/Plan/RendererImpl.h"
#include "Tulm/Plan/Shape.h"
#include "Tulm/Plan/ViewPass.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace filament::math;
using Tulm::DrawList;
using Tulm::Plan::GraphEdge;
using Tulm::Plan::GraphNode;
using Tulm::Plan::Label;
using Tulm::Plan::Object;
using Tulm::Plan::Renderer;
using Tulm::Plan::RendererImpl;
using Tulm::Plan::Shape;
using S = Tulm::DrawListStyle;

namespace {

// Tests share one list and one renderer, and GoogleTest builds a new fixture for each test, so
// renderer state never carries over between tests. Within a test, fresh() separates one case from
// the next, and points() reads back what the draw calls left in the list.
class PlanRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        list = DrawList::create(sharedContext());
        fresh();
    }
    void TearDown() override { sharedContext()->destroy(list); }

    // A new frame with the renderer's base style pushed, as the plan node does before every view.
    void fresh() {
        // The cases count their points and segments from zero, so the draws of the previous case
        // have to be gone before the next one is recorded.
        list->endFrame();
        Tulm::Plan::ViewPass pass;
        pass.drawList = list;
        // With the identity matrix, world and clip coordinates are the same, so the view volume is
        // a small cube around the origin. The guide test relies on this.
        pass.frustum.setMatrix(mat4());
        renderer.begin(pass);
        renderer.ray = TopDownPick::at(400.0, 300.0).record.rayD;
        // The base style stays pushed for the whole case. Whatever a draw call pushes and pops
        // again must lead back to it, which is why the point size reads 3 after popLarge().
        list->pushStyles(renderer.style);
    }
    // Batch 1 is the default because it is the list's current batch here. Halos, guides and
    // markers go to other batches and are asked for by number.
    std::vector<RecordedPoint> points(int batch = 1) const { return recordedPoints(*list, batch); }

    DrawList* list = nullptr;
    RendererImpl renderer{nullptr};
};

} // namespace

// Each flag combination has its own size and shape, and pressing takes two off the size without
// changing the shape or fill: 3 becomes 1, 4 becomes 2, 6 becomes 4.
TEST_F(PlanRenderer, NodesByTheirFlags) {
    struct Case {
        uint32_t flags;
        bool pressed;
        float size;
        float shape;
        uint32_t fillAlpha; // 0: a hollow ring
    } cases[] = {
        {0, false, 3.0f, S::DISC, 255},
        {Object::ANCHORED, false, 4.0f, S::SQUARE, 0},
        {Object::TRANSIT, false, 4.0f, S::DISC, 0},
        {Object::ANCHORED | Object::TRANSIT, false, 6.0f, S::DIAMOND, 0},
        {0, true, 1.0f, S::DISC, 255},
        {Object::ANCHORED, true, 2.0f, S::SQUARE, 0},
        {Object::TRANSIT, true, 2.0f, S::DISC, 0},
        {Object::ANCHORED | Object::TRANSIT, true, 4.0f, S::DIAMOND, 0},
    };
    for (const Case& c : cases) {
        fresh();
        GraphNode node(Object::KIND_GRAPH_NODE | c.flags);
        Renderer::Options options;
        options.pressed = c.pressed;
        renderer.drawNode(node, options);
        const auto p = points();
        ASSERT_EQ(p.size(), 1u) << c.flags << (c.pressed ? " pressed" : "");
        EXPECT_EQ(p[0].size, c.size) << c.flags << (c.pressed ? " pressed" : "");
        EXPECT_EQ(p[0].shape, c.shape) << c.flags;
        EXPECT_EQ(p[0].fillAlpha, c.fillAlpha) << c.flags;
        // The expected border follows from the fill: a filled disc has none, while a hollow ring
        // needs a border of 1 to be seen at all.
        EXPECT_EQ(p[0].borderWidth, c.fillAlpha ? 0.0f : 1.0f) << c.flags;
    }
    // Framed, a plain node is a halo: a wide light point in batch 2 under the node in batch 3.
    fresh();
    GraphNode plain;
    Renderer::Options framed;
    // The halo's size of 5 is the plain node's 3 plus 2, so a rim of it shows around the node
    // drawn over it.
    framed.framed = true;
    renderer.drawNode(plain, framed);
    ASSERT_EQ(points(2).size(), 1u);
    ASSERT_EQ(points(3).size(), 1u);
    EXPECT_EQ(points(2)[0].size, 5.0f);
    EXPECT_EQ(points(3)[0].size, 3.0f);
    EXPECT_EQ(list->batch(), 1) << "the batch is restored";
}

// The edge runs from the origin to x = 1. Arrow 0 points from start to end, 1 the other way and 2
// draws none, while the line itself is recorded in all three cases.
TEST_F(PlanRenderer, EdgeArrows) {
    GraphNode a, b;
    b.point = double3(1.0, 0.0, 0.0);
    GraphEdge edge;
    edge.from = &a;
    edge.to = &b;
    float rotation[2] = {};
    for (int arrow : {0, 1, 2}) {
        fresh();
        Renderer::Options options;
        options.arrow = arrow;
        renderer.drawEdge(edge, options);
        EXPECT_EQ(recordedSegmentAlphas(*list, 1).size(), 1u);
        const auto p = points();
        if (arrow == 2) {
            EXPECT_TRUE(p.empty()) << "no arrow";
            // rotation has two entries, so arrow 2 must leave the loop body before the store
            // below.
            continue;
        }
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].shape, float(S::TRIANGLE));
        EXPECT_EQ(p[0].size, 10.0f);
        EXPECT_NEAR(p[0].x, 0.5f, 1e-6f) << "at the midpoint";
        rotation[arrow] = p[0].rotation;
    }
    EXPECT_NEAR(rotation[0], float(M_PI / 2.0), 1e-6f) << "pointing along the edge on screen";
    EXPECT_NEAR(rotation[1] - rotation[0], float(M_PI), 1e-6f);
    EXPECT_EQ(list->style().getInt(S::POINT_SHAPE), 1) << "the arrow's style is popped";
}

// drawLabel() writes the laid-out centre and half extents back into the label. The test measures
// the literal text first, then expects a null and an empty text to give exactly the same box.
TEST_F(PlanRenderer, ALabelWithoutTextShowsEmpty) {
    Label measured;
    std::string text = "(empty)";
    measured.text = &text;
    renderer.drawLabel(measured, {});
    // Without this guard a font that draws nothing would give zero extents everywhere, and the
    // comparisons below would pass without proving anything.
    ASSERT_GT(measured.halfExtents.x, 0.0) << "the default font draws";
    const std::string empty;
    // The cast gives both list elements one type; a bare nullptr beside a string pointer would not
    // compile in this loop.
    for (const std::string* shown : {static_cast<const std::string*>(nullptr), &empty}) {
        fresh();
        Label label;
        label.text = shown;
        renderer.drawLabel(label, {});
        EXPECT_EQ(label.halfExtents, measured.halfExtents);
        EXPECT_EQ(label.center, measured.center);
    }
    // Pressed, the text is two sizes smaller.
    fresh();
    Renderer::Options pressed;
    pressed.pressed = true;
    Label small;
    small.text = &text;
    renderer.drawLabel(small, pressed);
    EXPECT_LT(small.halfExtents.x, measured.halfExtents.x);
}

TEST_F(PlanRenderer, ShapesFillOutlineAndBox) {
    Shape polygon;
    const double3 ring[4] = {{0, 0, 0}, {2, 0, 0}, {2, 0, -2}, {0, 0, -2}};
    Tulm::Impl::Feature::appendSegment(polygon.feature, Tulm::Impl::SegmentType::Ring, ring, 4);
    // The fill is drawn from the shape's triangles and the box from its bounds, and both are
    // derived here from the ring.
    polygon.refresh();
    Renderer::Options options;
    options.fill = true;
    options.fillAlpha = 0.5f;
    renderer.drawShape(polygon, options);
    // A ring of four vertices splits into two triangles, hence six indices.
    EXPECT_EQ(recordedTriangleIndices(*list, 1), 6u);
    // Half of 255 is 127.5, which is cut to 127.
    EXPECT_EQ(recordedTriangleAlpha(*list, 1), 127) << "the fill's alpha times the option";
    EXPECT_EQ(recordedSegmentAlphas(*list, 1).size(), 4u) << "the closed outline";
    EXPECT_TRUE(points().empty());

    fresh();
    options.fillAlpha = 0.0f;
    options.points = true;
    options.box = true;
    renderer.drawShape(polygon, options);
    // The helper answers -1 when no triangle was recorded, so 0 shows that the fill is still
    // drawn, only fully transparent.
    EXPECT_EQ(recordedTriangleAlpha(*list, 1), 0) << "an invisible fill";
    EXPECT_EQ(points().size(), 4u);
    EXPECT_EQ(recordedSegmentAlphas(*list, 1).size(), 4u + 12u) << "the outline and the box's twelve edges";

    Shape line;
    line.feature.featureType = Tulm::Impl::FeatureType::Lines;
    Tulm::Impl::Feature::appendSegment(line.feature, Tulm::Impl::SegmentType::Polyline, ring, 3);
    fresh();
    // The options still ask for fill, points and box, so what is absent here is left out because
    // of the shape and not the options.
    renderer.drawShape(line, options);
    EXPECT_EQ(recordedTriangleIndices(*list, 1), 0u) << "a line shape is never filled";
    EXPECT_EQ(recordedSegmentAlphas(*list, 1).size(), 2u) << "an open polyline; no box before a refresh";
}

TEST_F(PlanRenderer, GuidesMarkersAndSizes) {
    // The pushes and pops return how many style entries they touched, and a push must be matched
    // by its own pop to keep the style stack level.
    EXPECT_EQ(renderer.pushSmall(), 2);
    EXPECT_EQ(list->style().getFloat(S::POINT_SIZE), 4.0f);
    EXPECT_EQ(list->style().getFloat(S::LINE_WIDTH), 0.625f);
    EXPECT_EQ(renderer.popSmall(), 2);
    EXPECT_EQ(renderer.pushLarge(), 2);
    EXPECT_EQ(list->style().getFloat(S::POINT_SIZE), 8.0f);
    EXPECT_EQ(renderer.popLarge(), 2);
    EXPECT_EQ(list->style().getFloat(S::POINT_SIZE), 3.0f);

    // A guide clipped to the view (the unit cube here), drawn dashed over a dark underlay, with its crossing.
    Renderer::GuideOptions guide;
    guide.flags = Renderer::GuideOptions::LINE | Renderer::GuideOptions::CROSSING | Renderer::GuideOptions::HALF_ALPHA;
    guide.underlayAlpha = 0.2f;
    guide.lineAlpha = 0.8f;
    renderer.drawGuide(double3(0.0), double3(1.0, 0.0, 0.0), guide);
    const std::vector<uint32_t> alphas = recordedSegmentAlphas(*list, 2);
    // The indices below need all four segments. The underlay's 0.2 gives 51 of 255, the halved
    // line alpha 0.4 gives 102, and the crossing's full 0.8 gives 204.
    ASSERT_EQ(alphas.size(), 4u);
    EXPECT_EQ(alphas[0], 51u);
    EXPECT_EQ(alphas[1], 102u) << "half of the line alpha";
    EXPECT_EQ(alphas[3], 204u) << "the crossing line at the full alpha";

    Renderer::MarkerOptions marker;
    marker.scale = 2.0f;
    // No new frame is needed: the guide's segments were read from batch 2 and the marker's points
    // go to batch 3. The scale of 2 doubles the base point size of 3 to 6, and the ring is twice
    // the dot.
    renderer.drawMarker(double3(0.0), marker);
    const auto p = points(3);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].size, 6.0f);
    EXPECT_EQ(p[1].size, 12.0f);
    EXPECT_EQ(p[1].fillAlpha, 0u) << "the ring around the dot";
    EXPECT_EQ(list->batch(), 1);
}
