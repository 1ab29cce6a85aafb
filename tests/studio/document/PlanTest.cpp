/*
 * Checks three parts of plan editing: which shapes a screen's record holds, how confirm and cancel
 * requests end a drawing, and how the template index moves. The drawing cases build their outline
 * with fill(), queue a request and let update() consume it. The template steps depend on each
 * other, since each starts from the index the one before left.
 */
#include "studio/document/Plan.h"

#include "studio/document/ShapeTemplates.h"

#include <gtest/gtest.h>

using namespace Tulm::Studio::IntegrationUI;
namespace SegmentType = Tulm::Impl::SegmentType;

namespace {

// Fills the shape with the given segments, each of `count` vertices numbered on from 0 along x.
void fill(Tulm::Plan::Shape& shape, std::initializer_list<std::pair<uint32_t, int>> segments) {
    shape.clear();
    std::vector<double3> vertices;
    for (const auto& [type, count] : segments) {
        vertices.clear();
        for (int i = 0; i < count; ++i) {
            // Pending vertices are not yet in the shape, so both counts are added. Segments of 2
            // and 3 vertices get x values 0, 1 and then 2, 3, 4.
            vertices.push_back(double3(double(shape.vertexCount() + int(vertices.size())), 0.0, 0.0));
        }
        Tulm::Impl::Feature::appendSegment(shape.feature, type, vertices.data(), count);
    }
}

} // namespace

TEST(Plan, ViewRecordsAndDrawingRequests) {
    Plan plan;
    // The plan's own address serves as a key for the view lookup. It points to no screen, so it
    // must not be dereferenced.
    const auto* screen = reinterpret_cast<const Tulm::Screen*>(&plan);
    EXPECT_EQ(plan.view(screen), nullptr);
    PlanViewRecord& record = plan.attachView(screen);
    Tulm::Plan::Shape shown;
    fill(shown, {{SegmentType::PointSet, 1}});
    record.add(&shown);
    record.add(&shown);
    EXPECT_TRUE(plan.view(screen)->contains(&shown));
    EXPECT_EQ(record.objects().size(), 1u);
    record.remove(&shown);
    EXPECT_FALSE(record.contains(&shown));

    int confirmed = 0;
    // Adds the vertex count, so 3 shows that the callback ran once and saw the outline before it
    // was cleared.
    plan.onConfirm = [&](const Tulm::Plan::Shape& outline) { confirmed += int(outline.vertexCount()); };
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
    // A request is used up even when no tool is active. With confirm and cancel together, the
    // outline is confirmed and then cleared, hence 3 and 0.
    for (const Case& c : cases) {
        confirmed = 0;
        // Refilled each time because most cases empty the drawing.
        fill(plan.drawing, {{SegmentType::Polyline, 3}});
        handler.request(c.request);
        handler.update(plan, c.tool);
        EXPECT_EQ(handler.requestFlags, 0u);
        EXPECT_EQ(confirmed, c.confirmedAfter) << c.request << " " << c.tool;
        EXPECT_EQ(size_t(plan.drawing.vertexCount()), c.verticesAfter) << c.request << " " << c.tool;
    }
}

TEST(ShapeTemplates, SelectionWrapsAroundTheList) {
    ShapeTemplates shapes;
    // An empty list has no index to wrap to, so the selection stays at -1.
    shapes.select(3);
    EXPECT_EQ(shapes.currentIndex(), -1);
    EXPECT_EQ(shapes.currentTemplate(), nullptr);
    shapes.templates.push_back({"Square", {}});
    shapes.select(7);
    EXPECT_EQ(shapes.currentIndex(), 0);
    shapes.templates.push_back({"Circle", {}});
    shapes.templates.push_back({"Star", {}});
    // From 0 with three templates: next gives 1, 2 and back to 0, previous gives 2 and 1.
    // Selecting 5 gives 5 - 3 = 2, and -4 gives -4 + 6 = 2.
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
