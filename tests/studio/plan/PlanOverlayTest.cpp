// What the plan's overlay puts into a view's draw list: nothing without a current layer, fills by tool, the arrows
// of joints between graph nodes, the shape tool's closing marker and rubber band, and the stamp tool's preview.
#include "PlanFixture.h"

#include "studio/plan/ShapeTemplates.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Plan/RecordedDraws.h"
#include "Tulm/Scene/Scene.h"

#include <algorithm>

using namespace PlanTests;
using S = Tulm::DrawListStyle;
using Tulm::InputBits::kAlt;
using Tulm::Studio::IntegrationUI::ShapeTemplates;

namespace {

struct Segment {
    uint32_t alpha;
    uint8_t dash;
};

class PlanOverlay : public PlanFixture {
protected:
    PlanOverlay() {
        // One view draws, so that each primitive is recorded once.
        views.views[1]->setActive(false);
        list = static_cast<Tulm::DrawList*>(views.views[0]->getScene()->getDrawList());
        layer->color = float3(1.0f, 0.0f, 0.0f);
    }
    ~PlanOverlay() override {
        views.views[1]->setActive(true);
        for (int tool = 1; tool <= 5; ++tool) {
            delegator->drawing.preview(tool)->clear();
        }
        hold(0);
    }
    // A frame drawn into an emptied list.
    void drawn() {
        list->endFrame();
        step();
    }
    std::vector<RecordedPoint> points() const {
        std::vector<RecordedPoint> out;
        for (int batch = 0; batch < 4; ++batch) {
            const auto more = recordedPoints(*list, batch);
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    }
    std::vector<Segment> segments() const {
        std::vector<Segment> out;
        for (int batch = 0; batch < 4; ++batch) {
            const Tulm::DrawList::Buffer& b = list->batchBuffer(batch, Tulm::DrawList::LINES);
            const auto* v = reinterpret_cast<const Tulm::DrawList::LineVertex*>(b.vertices.data);
            for (uint64_t i = 0; i + 3 < b.vertices.count; i += 4) {
                out.push_back({v[i].color >> 24, v[i].params[1]});
            }
        }
        return out;
    }
    uint64_t triangles() const {
        uint64_t n = 0;
        for (int batch = 0; batch < 4; ++batch) {
            n += recordedTriangleIndices(*list, batch);
        }
        return n;
    }
    int triangleAlpha() const {
        for (int batch = 0; batch < 4; ++batch) {
            if (const int a = recordedTriangleAlpha(*list, batch); a >= 0) {
                return a;
            }
        }
        return -1;
    }
    static size_t count(const std::vector<RecordedPoint>& all, float shape, float size = -1.0f) {
        return size_t(std::count_if(all.begin(), all.end(), [&](const RecordedPoint& p) {
            return p.shape == shape && (size < 0.0f || p.size == size);
        }));
    }
    void setPreview(int tool, std::initializer_list<double3> vertices) {
        Tulm::Plan::Shape& preview = *delegator->drawing.preview(tool);
        preview.clear();
        const std::vector<double3> v(vertices);
        Tulm::Impl::Feature::appendSegment(preview.feature, Tulm::Impl::SegmentType::Polyline, v.data(), v.size());
    }
    void pointAt(double x, double z) {
        deliverAt(PickEvent::HOVER_MOVE, x, z);
        drawn();
    }

    Tulm::DrawList* list = nullptr;
};

TEST_F(PlanOverlay, NoCurrentLayerShowsNothing) {
    square(0, 0, 2);
    node(5, 0);
    drawn();
    EXPECT_FALSE(points().empty());
    // A stage without layers is current: the other stage's objects are still gathered, but not drawn.
    Stage* bare = addStage(nullptr, "bare");
    project->selection().setCurrentStage(bare);
    project->selection().setCurrentLayer(nullptr);
    drawn();
    ASSERT_EQ(project->selection().currentLayer(), nullptr);
    EXPECT_TRUE(points().empty());
    EXPECT_TRUE(segments().empty());
    EXPECT_EQ(triangles(), 0u);
}

TEST_F(PlanOverlay, ShapesAreFilledExceptWhileEditingThem) {
    square(0, 0, 2);
    global->preference->planShapeFillAlpha = 0.1f;
    drawn();
    EXPECT_GT(triangles(), 0u);
    EXPECT_EQ(triangleAlpha(), 25) << "the preference's alpha (truncated)";
    hold(kAlt);
    drawn();
    EXPECT_EQ(triangleAlpha(), 5) << "Alt in navigation: almost clear, to see what lies under";
    hold(0);
    global->interactionMode = 6;
    drawn();
    EXPECT_EQ(triangles(), 0u);
    EXPECT_GE(points().size(), 4u) << "its vertices instead";
    global->interactionMode = 0;
}

TEST_F(PlanOverlay, JointsShowOneArrowPerDirection) {
    struct Case {
        float ab, ba;
        double apart;
        bool linksBack;
        size_t arrows;
    } cases[] = {
        {1.0f, 0.0f, 3.0, true, 1},  // one way: its head at the second node's end
        {1.0f, 1.0f, 3.0, true, 2},  // both ways: side by side
        {1.0f, 1.0f, 1.0, true, 0},  // 20 pixels apart: too close for an arrow
        {1.0f, 1.0f, 3.0, false, 0}, // the partner does not name the node back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ab << " " << c.ba << " " << c.apart << " " << c.linksBack);
        GraphNodeItem* a = node(0, 0);
        GraphNodeItem* b = node(c.apart, 0);
        a->joints[b] = c.ab;
        if (c.linksBack) {
            b->joints[a] = c.ba;
        }
        drawn();
        const std::vector<RecordedPoint> all = points();
        std::vector<RecordedPoint> heads, others;
        for (const RecordedPoint& p : all) {
            (p.shape == float(S::TRIANGLE) && p.size == 8.0f ? heads : others).push_back(p);
        }
        ASSERT_EQ(heads.size(), c.arrows);
        const auto [lo, hi] = std::minmax_element(others.begin(), others.end(),
                                                  [](const RecordedPoint& p, const RecordedPoint& q) { return p.x < q.x; });
        if (c.arrows == 1) {
            // 24 pixels short of the second node.
            EXPECT_NEAR(heads[0].x, hi->x - 1.2f, 1e-4f);
        } else if (c.arrows == 2) {
            EXPECT_NEAR(std::abs(heads[0].z - heads[1].z), 0.4f, 1e-4f) << "4 pixels either side of the line";
            EXPECT_NEAR(std::min(heads[0].x, heads[1].x), lo->x + 1.2f, 1e-4f);
            EXPECT_NEAR(std::max(heads[0].x, heads[1].x), hi->x - 1.2f, 1e-4f);
        }
        // Out of the view for the next case.
        a->planNode()->point = double3(1000.0, 0.0, 1000.0);
        b->planNode()->point = double3(1000.0, 0.0, 1000.0);
    }
}

TEST_F(PlanOverlay, TheShapeToolMarksTheFirstVertexAndTheClosingPoint) {
    global->interactionMode = 1;
    step();
    // One vertex: the rubber band, and no dashed closing line.
    setPreview(1, {double3(0, 0, 0)});
    pointAt(4, 0);
    auto dashed = [&] {
        const std::vector<Segment> all = segments();
        // Dashed in the preview's colour (the guide through the pointer is dashed too, but faint).
        return std::count_if(all.begin(), all.end(), [](const Segment& s) { return s.dash > 0 && s.alpha == 255; });
    };
    EXPECT_EQ(dashed(), 0);
    EXPECT_EQ(count(points(), float(S::SQUARE)), 0u);

    // Three: the dashed line back to the first vertex, ringed; the pointer has its marker.
    setPreview(1, {double3(0, 0, 0), double3(4, 0, 0), double3(4, 0, -4)});
    pointAt(2, 2);
    EXPECT_GT(dashed(), 0);
    const std::vector<RecordedPoint> open = points();
    EXPECT_EQ(count(open, float(S::SQUARE)), 0u);
    EXPECT_TRUE(std::any_of(open.begin(), open.end(), [](const RecordedPoint& p) {
        return p.fillAlpha == 0 && p.borderWidth == 1.0f && p.size == 8.0f;
    })) << "the ring around the first vertex";

    // On the first vertex: the closing marker there, square, and no pointer marker beside it.
    pointAt(0, 0);
    const std::vector<RecordedPoint> closing = points();
    EXPECT_EQ(count(closing, float(S::SQUARE)), 2u) << "the marker's dot and its ring";
    EXPECT_EQ(closing.size(), open.size() - 1) << "the ring and the pointer's two points give way to the marker's two";
    global->interactionMode = 0;
}

TEST_F(PlanOverlay, TheStampPreviewOutlinesEveryCopy) {
    ShapeTemplates& templates = ShapeTemplates::instance();
    const auto saved = templates.fillOptions;
    templates.select(3); // Stairs: seven lines a copy
    global->interactionMode = 4;
    step();
    setPreview(4, {double3(0, 0, 0), double3(10, 0, 0)});
    pointAt(10, -3);
    EXPECT_EQ(delegator->stampPreview.size(), 21u);
    const std::vector<Segment> full = segments();
    const auto opaque = std::count_if(full.begin(), full.end(), [](const Segment& s) { return s.alpha == 255; });
    EXPECT_GE(opaque, 21 * 7);

    // Asked for more copies than fit: drawn faint, at a tenth of the line's alpha.
    templates.fillOptions.minCountU = 8;
    pointAt(10, -3);
    EXPECT_TRUE(templates.fillOptions.belowMinimum);
    const std::vector<Segment> faint = segments();
    EXPECT_EQ(std::count_if(faint.begin(), faint.end(), [](const Segment& s) { return s.alpha == 25; }), 24 * 7);
    templates.fillOptions = saved;

    // One corner with the pointer on it: no edge, no copies drawn.
    setPreview(4, {double3(0, 0, 0)});
    pointAt(0, 0);
    EXPECT_LT(segments().size(), 7u);

    // One corner: a single row along the pointer's edge.
    pointAt(10, 0);
    EXPECT_EQ(templates.fillOptions.countV, 1);
    EXPECT_EQ(delegator->stampPreview.size(), 7u);
    templates.select(0);
    global->interactionMode = 0;
}

} // namespace
