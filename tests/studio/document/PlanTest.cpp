#include "studio/document/Plan.h"

#include "studio/document/ShapeTemplates.h"

#include <gtest/gtest.h>

using namespace Tulm::Studio::IntegrationUI;
namespace SegmentType = Tulm::Impl::SegmentType;

namespace {

// A shape of the given segments, each of `count` vertices numbered on from 0 along x.
PlanShape shapeOf(std::initializer_list<std::pair<uint32_t, int>> segments) {
    PlanShape shape(nullptr);
    std::vector<double3> vertices;
    for (const auto& [type, count] : segments) {
        vertices.clear();
        for (int i = 0; i < count; ++i) {
            vertices.push_back(double3(double(shape.vertexCount() + vertices.size()), 0.0, 0.0));
        }
        Tulm::Impl::Feature::appendSegment(shape.feature, type, vertices.data(), count);
    }
    return shape;
}

} // namespace

TEST(PlanShape, EdgesAreNumberedAcrossSegments) {
    // A polyline of 3 (edges 0, 1), a ring of 3 (2, 3, 4 wrapping), points (none), a ring of two (5).
    PlanShape shape = shapeOf({{SegmentType::Polyline, 3},
                               {SegmentType::Ring, 3},
                               {SegmentType::PointSet, 2},
                               {SegmentType::Ring, 2}});
    struct Case {
        int64_t edge;
        bool found;
        uint32_t first;
        uint32_t second;
    } cases[] = {{0, true, 0, 1}, {1, true, 1, 2}, {2, true, 3, 4}, {4, true, 5, 3},
                 {5, true, 8, 9}, {6, false, 0, 0}, {-1, false, 0, 0}};
    for (const Case& c : cases) {
        uint32_t a = 0;
        uint32_t b = 0;
        EXPECT_EQ(shape.edgeVertices(c.edge, a, b), c.found) << c.edge;
        if (c.found) {
            EXPECT_EQ(a, c.first) << c.edge;
            EXPECT_EQ(b, c.second) << c.edge;
        }
    }
}

TEST(PlanShape, AssignTakesTheGeometryAndKeepsTheOwner) {
    PlanShape source = shapeOf({{SegmentType::Ring, 4}});
    source.feature.featureType = Tulm::Impl::FeatureType::Polygons;
    PlanShape target = shapeOf({{SegmentType::Polyline, 2}});
    target.vertexReferences = {1, 2};
    target.flags = PlanObject::KIND_SHAPE;
    target.assign(source);
    EXPECT_EQ(target.vertexCount(), 4u);
    EXPECT_EQ(target.feature.segments.size(), 1u);
    EXPECT_EQ(target.feature.featureType, source.feature.featureType);
    EXPECT_EQ(target.item, nullptr);
    EXPECT_NE(target.flags & PlanObject::REBUILD, 0u);
    const Box box = target.bounds();
    EXPECT_EQ(box.center, double3(1.5, 0.0, 0.0));
    EXPECT_EQ(box.halfExtent, double3(1.5, 0.0, 0.0));
    target.clear();
    EXPECT_EQ(target.vertexCount(), 0u);
    EXPECT_TRUE(target.vertexReferences.empty());
}

TEST(Plan, ViewRecordsAndDrawingRequests) {
    Plan plan;
    const auto* screen = reinterpret_cast<const Tulm::Screen*>(&plan);
    EXPECT_EQ(plan.view(screen), nullptr);
    PlanViewRecord& record = plan.attachView(screen);
    PlanShape shown = shapeOf({{SegmentType::PointSet, 1}});
    record.add(&shown);
    record.add(&shown);
    EXPECT_TRUE(plan.view(screen)->contains(&shown));
    EXPECT_EQ(record.objects().size(), 1u);
    record.remove(&shown);
    EXPECT_FALSE(record.contains(&shown));

    int confirmed = 0;
    plan.onConfirm = [&](const PlanShape& outline) { confirmed += int(outline.vertexCount()); };
    PlanStateHandler handler;
    struct Case {
        uint32_t request;
        int32_t tool;
        int confirmedAfter;
        size_t verticesAfter;
    } cases[] = {
        {PlanStateHandler::RequestConfirm, 0, 0, 3},  // no drawing tool: dropped
        {PlanStateHandler::RequestCancel, 2, 0, 0},
        {PlanStateHandler::RequestConfirm, 5, 3, 0},
        {PlanStateHandler::RequestConfirm | PlanStateHandler::RequestCancel, 1, 3, 0},
    };
    for (const Case& c : cases) {
        confirmed = 0;
        plan.drawing.assign(shapeOf({{SegmentType::Polyline, 3}}));
        handler.request(c.request);
        handler.update(plan, c.tool);
        EXPECT_EQ(handler.requestFlags, 0u);
        EXPECT_EQ(confirmed, c.confirmedAfter) << c.request << " " << c.tool;
        EXPECT_EQ(plan.drawing.vertexCount(), c.verticesAfter) << c.request << " " << c.tool;
    }
}

TEST(ShapeTemplates, SelectionWrapsAroundTheList) {
    ShapeTemplates shapes;
    shapes.select(3);
    EXPECT_EQ(shapes.currentIndex(), -1);
    EXPECT_EQ(shapes.currentTemplate(), nullptr);
    shapes.templates.push_back({"Square", {}});
    shapes.select(7);
    EXPECT_EQ(shapes.currentIndex(), 0);
    shapes.templates.push_back({"Circle", {}});
    shapes.templates.push_back({"Star", {}});
    struct Step {
        int move; // -1 previous, 1 next, else select that index
        int32_t index;
    } steps[] = {{1, 1}, {1, 2}, {1, 0}, {-1, 2}, {-1, 1}, {5, 2}, {-4, 2}};
    shapes.select(0);
    for (const Step& step : steps) {
        if (step.move == 1) {
            shapes.next();
        } else if (step.move == -1) {
            shapes.previous();
        } else {
            shapes.select(step.move);
        }
        EXPECT_EQ(shapes.currentIndex(), step.index) << step.move;
    }
    EXPECT_EQ(shapes.currentTemplate()->name, "Star");
}
