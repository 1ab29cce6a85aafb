// Plan objects other than shapes: graph node, graph edge and label picks on a fixed top-down pick record, their
// rubber-band tests, the frustum clip of segments, elevation, copies of edges and the label's offset anchor.
#include "TopDownPick.h"

#include "Tulm/Draw/Frustum.h"
#include "Tulm/Plan/GraphEdge.h"
#include "Tulm/Plan/Label.h"
#include "Tulm/Plan/SegmentClip.h"
#include "Tulm/Plan/Shape.h"

#include <gtest/gtest.h>

#include <memory>

using namespace filament::math;
using Tulm::Plan::GraphEdge;
using Tulm::Plan::GraphNode;
using Tulm::Plan::Label;
using Tulm::Plan::Object;

namespace {

constexpr int kAll = Object::ALL;

// A graph node and an edge of two fresh nodes, on the ground.
struct Edge {
    Edge(const double3& a, const double3& b) {
        from.point = a;
        to.point = b;
        edge.from = &from;
        edge.to = &to;
        edge.refresh();
    }
    GraphNode from, to;
    GraphEdge edge;
};

} // namespace

TEST(GraphNode, PicksWithinTheRadiusTimesThePixelScale) {
    GraphNode node;
    node.point = double3(0.0);
    struct Case {
        double px, py, scale;
        int expected;
    } cases[] = {
        {405, 300, 1, 0}, {407.9, 300, 1, 0}, {408, 300, 1, -1}, // the radius is exclusive
        {408, 300, 2, 0}, {400, 315.9, 2, 0}, {400, 316, 2, -1},
    };
    for (const Case& c : cases) {
        const Tulm::PickContext pick = TopDownPick::at(c.px, c.py, c.scale);
        double3 out(-1.0);
        EXPECT_EQ(node.pickVertex(&pick, &out, 0, kAll, 8.0), c.expected) << c.px << "," << c.py << " x" << c.scale;
        EXPECT_EQ(node.pick(&pick, nullptr, 0, kAll, 8.0), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(out, node.point);
        }
    }
    EXPECT_EQ(node.pickVertex(nullptr, nullptr, 0, kAll, 8.0), -1);
}

TEST(GraphEdge, VertexAndSegmentPicks) {
    // Ends one unit (10 pixels) apart: a pointer between them is within 8 pixels of both.
    Edge shortEdge(double3(0.0), double3(1.0, 0.0, 0.0));
    Edge longEdge(double3(0.0), double3(10.0, 0.0, 0.0));
    struct Case {
        Edge* edge;
        double px, py;
        int vertex;  // pickVertex
        int segment; // pickSegment
    } cases[] = {
        {&shortEdge, 406, 300, 0, 0},   // nearer `to`, yet `from` wins
        {&shortEdge, 413, 300, 1, -1},  // only `to` in reach; beyond the end the segment misses
        {&longEdge, 450, 303, -1, 0},   // on the middle of the edge, 3 pixels off
        {&longEdge, 450, 308, -1, -1},  // 8 pixels off: outside the radius
        {&longEdge, 395, 300, 0, -1},   // before its start: t < 0
    };
    for (const Case& c : cases) {
        const Tulm::PickContext pick = TopDownPick::at(c.px, c.py);
        double3 out(-1.0);
        EXPECT_EQ(c.edge->edge.pickVertex(&pick, &out, 0, kAll, 8.0), c.vertex) << c.px << "," << c.py;
        if (c.vertex >= 0) {
            EXPECT_EQ(out, c.vertex == 0 ? c.edge->from.point : c.edge->to.point);
        }
        out = double3(-1.0);
        EXPECT_EQ(c.edge->edge.pickSegment(&pick, &out, 0, kAll, 8.0), c.segment) << c.px << "," << c.py;
        if (c.segment == 0) {
            EXPECT_NEAR(out.x, (c.px - 400.0) / 10.0, 1e-9) << "the point of the edge nearest the ray";
            EXPECT_NEAR(out.z, 0.0, 1e-9);
        }
    }
}

TEST(Label, PicksInsideItsTextBoxOnly) {
    Label label;
    label.point = double3(0.0);
    const Tulm::PickContext inside = TopDownPick::at(419.9, 304.9);
    EXPECT_EQ(label.pick(&inside, nullptr, 0, kAll, 8.0), -1) << "a label never drawn has no text box";
    label.center = double3(0.0);
    label.halfExtents = double3(20.0, 5.0, 0.0);
    double3 out(-1.0);
    EXPECT_EQ(label.pick(&inside, &out, 0, kAll, 8.0), 0);
    EXPECT_EQ(out, label.point);
    for (const double2 border : {double2(420.0, 300.0), double2(380.0, 300.0), double2(400.0, 305.0)}) {
        const Tulm::PickContext pick = TopDownPick::at(border.x, border.y);
        EXPECT_EQ(label.pick(&pick, nullptr, 0, kAll, 8.0), -1) << border.x << "," << border.y;
    }
    // The box is an offset from the projected point.
    label.center = double3(30.0, 0.0, 0.0);
    const Tulm::PickContext shifted = TopDownPick::at(445.0, 300.0);
    EXPECT_EQ(label.pick(&shifted, nullptr, 0, kAll, 8.0), 0);
}

TEST(PlanObjects, RubberBand) {
    const mat4 toPixels = TopDownPick::toPixels();
    GraphNode node; // at pixel (400, 300)
    auto rect = [&](double x0, double y0, double x1, double y1, const Object& o) {
        return o.intersectsRect(double3(x0, y0, 0.0), double3(x1, y1, 0.0), toPixels);
    };
    EXPECT_TRUE(rect(407, 250, 500, 350, node)) << "7 pixels outside is inside";
    EXPECT_FALSE(rect(408, 250, 500, 350, node)) << "8 pixels outside is not";
    EXPECT_TRUE(rect(300, 200, 393, 307, node));
    EXPECT_FALSE(rect(300, 200, 392, 307, node));

    // An edge across the rectangle with both ends outside; one that runs past a corner; one wholly to one side.
    Edge across(double3(-10, 0, 0), double3(10, 0, 0));
    Edge pastCorner(double3(-2.0, 0.0, -0.5), double3(-0.5, 0.0, -2.0)); // pixels (380, 305) to (395, 320)
    Edge left(double3(-5, 0, -1), double3(-5, 0, 1));
    Edge touching(double3(-0.9, 0, 0), double3(-5, 0, 0)); // one end at pixel 391, inside: no margin needed
    EXPECT_TRUE(rect(390, 290, 410, 310, across.edge));
    EXPECT_FALSE(rect(390, 290, 410, 310, pastCorner.edge));
    EXPECT_FALSE(rect(390, 290, 410, 310, left.edge));
    EXPECT_TRUE(rect(390, 290, 410, 310, touching.edge));
    EXPECT_FALSE(rect(392, 290, 410, 310, touching.edge)) << "edges get no margin";

    // A label's text box, its corners given in either order.
    Label label;
    label.halfExtents = double3(20.0, 5.0, 0.0); // pixels 380..420 x 295..305
    EXPECT_TRUE(rect(500, 400, 419, 304, label));
    EXPECT_TRUE(rect(420, 290, 430, 310, label)) << "touching counts";
    EXPECT_FALSE(rect(420.1, 290, 430, 310, label));
}

TEST(SegmentClip, AgainstTheUnitCube) {
    Tulm::Impl::Frustum cube;
    cube.setMatrix(mat4()); // the six planes of [-1, 1] on each axis
    EXPECT_TRUE(Tulm::Plan::pointVisible(cube, double3(0.0)));
    EXPECT_FALSE(Tulm::Plan::pointVisible(cube, double3(1.0, 0.0, 0.0))) << "a point on a plane is outside";

    struct Case {
        double3 a, b;
        bool visible;
        double t0, t1;
    } cases[] = {
        {{0, 0, 0}, {0.5, 0, 0}, true, 0.0, 1.0},          // inside
        {{0, 0, 0}, {3, 0, 0}, true, 0.0, 1.0 / 3.0},      // from inside: up to the first crossing
        {{3, 0, 0}, {0, 0, 0}, true, 2.0 / 3.0, 1.0},      // into the cube
        {{-3, 0, 0}, {3, 0, 0}, true, 1.0 / 3.0, 2.0 / 3.0}, // through it
        {{2, 0, 0}, {3, 0, 0}, false, 0.0, 0.0},           // beyond one plane
        {{-3, 2, 0}, {3, 2, 0}, false, 0.0, 0.0},          // parallel to a plane, outside it: no crossing there
        {{-3, 0.5, 0}, {0.5, -3, 0}, false, 0.0, 0.0},     // past a corner
    };
    for (const Case& c : cases) {
        double3 a, b;
        const Tulm::Plan::SegmentClip clip = Tulm::Plan::clipSegment(cube, c.a, c.b, &a, &b);
        EXPECT_EQ(clip.visible, c.visible) << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y;
        if (c.visible) {
            EXPECT_NEAR(clip.t0, c.t0, 1e-12);
            EXPECT_NEAR(clip.t1, c.t1, 1e-12);
            EXPECT_NEAR(length(a - (c.a + (c.b - c.a) * c.t0)), 0.0, 1e-12);
            EXPECT_NEAR(length(b - (c.a + (c.b - c.a) * c.t1)), 0.0, 1e-12);
        }
    }
    Edge inside(double3(0.0), double3(0.5, 0.0, 0.0));
    Edge outside(double3(2.0, 0.0, 0.0), double3(3.0, 0.0, 0.0));
    EXPECT_TRUE(inside.edge.isVisible(cube));
    EXPECT_FALSE(outside.edge.isVisible(cube));
}

TEST(PlanObjects, ElevationAndClear) {
    GraphNode node;
    node.point = double3(1.0, 0.0, 2.0);
    EXPECT_TRUE(node.setElevation(3.0));
    EXPECT_EQ(node.point, double3(1.0, 3.0, 2.0));
    node.point.y = 7.0;
    EXPECT_FALSE(node.setElevation(3.0)) << "the stored value again changes nothing";
    EXPECT_EQ(node.point.y, 7.0);

    node.flags |= Object::SELECTED | Object::ANCHORED | Object::HOVER_MARK;
    node.clear();
    EXPECT_EQ(node.flags, Object::KIND_GRAPH_NODE);
    EXPECT_EQ(node.point, double3(0.0));

    Label label;
    std::string text = "Gate 4";
    label.text = &text;
    label.aux = 2.0;
    label.clear();
    EXPECT_EQ(label.text, &text) << "the text stays";
    EXPECT_EQ(label.aux, 0.0);
}

TEST(GraphEdge, ACopyOwnsCopiesOfItsEnds) {
    Edge source(double3(0.0), double3(4.0, 0.0, 0.0));
    auto copy = std::make_unique<GraphEdge>();
    copy->assign(source.edge);
    ASSERT_NE(copy->from, nullptr);
    ASSERT_NE(copy->to, nullptr);
    EXPECT_NE(copy->from, &source.from);
    EXPECT_NE(copy->to, &source.to);
    EXPECT_EQ(copy->from->flags, Object::KIND_GRAPH_NODE | Object::OWNED_BY_EDGE);
    EXPECT_EQ(copy->to->flags, Object::KIND_GRAPH_NODE | Object::OWNED_BY_EDGE);
    EXPECT_NE(copy->flags & Object::OWNS_DEPENDANTS, 0u);
    EXPECT_EQ(copy->to->point, source.to.point);
    EXPECT_EQ(copy->center, source.edge.center);

    // Moving the copy moves its own ends; the source's nodes stay.
    copy->translate(double3(0.0, 0.0, 1.0));
    EXPECT_EQ(copy->from->point, double3(0.0, 0.0, 1.0));
    EXPECT_EQ(source.from.point, double3(0.0));

    // A second copy onto it reuses the ends it has.
    GraphNode* ownFrom = copy->from;
    copy->assign(source.edge);
    EXPECT_EQ(copy->from, ownFrom);
    EXPECT_EQ(copy->from->point, double3(0.0));

    // Assigning another kind changes nothing; clearing drops the ends and every bit but the kind.
    GraphNode stranger;
    stranger.point = double3(9.0);
    copy->assign(stranger);
    EXPECT_EQ(copy->from, ownFrom);
    copy->clear();
    EXPECT_EQ(copy->from, nullptr);
    EXPECT_EQ(copy->flags, Object::KIND_GRAPH_EDGE);
    copy->assign(source.edge);
    copy.reset(); // the ends go with the copy (the sanitizer build checks)
    EXPECT_EQ(source.edge.from, &source.from);
}

TEST(Label, AnOffsetAnchorKeepsAMovedLabelWhereItIsMoved) {
    Tulm::Plan::Shape target;
    const double3 ring[4] = {{0, 0, 0}, {2, 0, 0}, {2, 0, -2}, {0, 0, -2}};
    Tulm::Impl::Feature::appendSegment(target.feature, Tulm::Impl::SegmentType::Ring, ring, 4);
    Label label;
    label.point = double3(3.0, 0.0, -1.0);
    ASSERT_TRUE(label.anchor.attachOffset(&target, label.point));
    EXPECT_EQ(label.anchor.offset, double3(2.0, 0.0, 0.0)); // from the centroid (1, 0, -1)

    label.translate(double3(0.0, 0.0, -4.0));
    label.refresh();
    EXPECT_EQ(label.point, double3(3.0, 0.0, -5.0));
    label.setPosition(double3(5.0, 0.0, 0.0));
    label.refresh();
    EXPECT_EQ(label.point, double3(5.0, 0.0, 0.0));

    // The label follows its target.
    target.translate(double3(1.0, 0.0, 0.0));
    label.refresh();
    EXPECT_EQ(label.point, double3(6.0, 0.0, 0.0));

    // A working copy owns its text; an item's label keeps pointing at its item's name.
    std::string name = "Exit";
    label.text = &name;
    Label copy(Object::KIND_LABEL);
    copy.makeOwnText();
    copy.assign(label);
    EXPECT_NE(copy.text, &name);
    EXPECT_EQ(*copy.text, "Exit");
    EXPECT_EQ(copy.anchor.target, &target);
    Label itemLabel;
    itemLabel.text = &name;
    copy.makeOwnText() = "Lobby";
    itemLabel.assign(copy);
    EXPECT_EQ(itemLabel.text, &name);
    EXPECT_EQ(name, "Exit");
}
