// Courses and tours: the heights by place in the layer, a course whose nodes are gone, tap-only picking, the
// bounds, and the tour's start position.
#include "studio/ar/CourseAR.h"

#include "ARFixture.h"
#include "studio/ar/TourAR.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ItemNode.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace ARTest;

namespace {

// Builds one tour layer and one route layer with three nodes on a line at x = 0, 10 and 20, z = 5.
// All courses made by addCourse run over these same nodes, so moving or removing a node changes
// each of them.
class CourseARTest : public ProjectFixture {
protected:
    CourseARTest() {
        stage = addStage();
        tour = addLayer(stage, LayerType::Tour);
        // The result is dropped: the call is made for the TourAR it puts on the layer, which the
        // tour test looks up later.
        tour->appendix(typeid(TourAR));
        nodes = addLayer(stage, LayerType::Route);
        for (double x : {0.0, 10.0, 20.0}) {
            auto* node = addItem<GraphNodeItem>(nodes);
            node->setPosition(double3(x, 0.0, 5.0));
            graph.push_back(node);
        }
    }
    CourseAR* addCourse() {
        auto* course = addItem<CourseAR>(tour);
        // The vector is copied but the nodes are shared: clearing one course's list leaves graph
        // as it is, while removing a node is seen by all courses.
        course->graphNodes = graph;
        return course;
    }
    // The y of every point drawn for the course, camera at the origin.
    std::set<float> drawnHeights(CourseAR* course) {
        // Opens a view of its own, lets only this course draw its overlay and reads the result
        // from the draw list. The line count is left in the member lines and holds until the next
        // call.
        Tulm::Screen* screen = makeView();
        Tulm::SceneVisitor* visitor = screen->getScene()->getVisitor();
        visitor->begin(screen);
        auto* list = static_cast<Tulm::DrawList*>(visitor->drawList());
        list->endFrame();
        course->renderOverlay(visitor, 0.0f);
        std::set<float> heights;
        for (int batch : {1, 2}) {
            const Tulm::DrawList::Buffer& points = list->batchBuffer(batch, Tulm::DrawList::POINTS);
            const auto* v = reinterpret_cast<const Tulm::DrawList::PointVertex*>(points.vertices.data);
            for (uint64_t k = 0; k < points.vertices.count; ++k) {
                // Being a set, the result folds equal heights into one: a course drawn at a single
                // height gives one element, a course that draws no points gives none.
                heights.insert(v[k].position[1]);
            }
        }
        lines = list->batchBuffer(2, Tulm::DrawList::LINES).vertices.count;
        EXPECT_EQ(list->popStyle(1), 0u) << "every style popped";
        // The vertices belong to the view's draw list, so the heights are copied out before the
        // screen goes.
        project->context->destroy(screen);
        return heights;
    }

    Stage* stage = nullptr;
    Layer* tour = nullptr;
    Layer* nodes = nullptr;
    std::vector<GraphNodeItem*> graph;
    uint64_t lines = 0;
};

// An identity projection: an origin-relative point (x, y, z) lands on pixel (x, y); the ray looks down -z.
struct TapAt {
    TapAt(double x, double y, uint32_t events) {
        Tulm::PickRay& ray = context.record.rayD;
        ray.cameraPosition = double3(0.0);
        ray.windowFromRelative = mat4(1.0);
        ray.x = x;
        ray.y = y;
        ray.relativeNear = double3(x, y, 10.0);
        ray.relativeDirection = double3(0.0, 0.0, -1.0);
        // The query points into this same object. A copied or moved TapAt would still refer to the
        // context of the first, so each case builds its own in place.
        query.context = &context;
        query.eventBits = events;
    }
    Tulm::PickContext context;
    Tulm::PickQuery query;
};

} // namespace

TEST_F(CourseARTest, CoursesAreRaisedByTheirPlaceInTheLayer) {
    std::vector<CourseAR*> courses;
    for (int i = 0; i < 5; ++i) {
        courses.push_back(addCourse());
    }
    frame();
    // The height is 0.25 times (place modulo 4, plus 1): place 3 gives 1.0 and place 4 starts
    // again at 0.25. Quarters are exact in float and double, so the drawn heights can be compared
    // without a tolerance.
    const double expected[] = {0.25, 0.5, 0.75, 1.0, 0.25};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(courses[size_t(i)]->orderNumber, i);
        EXPECT_DOUBLE_EQ(courses[size_t(i)]->heightOffset(), expected[i]);
        EXPECT_EQ(drawnHeights(courses[size_t(i)]), std::set<float>{float(expected[i])}) << i;
        EXPECT_EQ(lines, 2u * 2u * 4u) << "two polylines of two segments";
    }
    // The bounds: the nodes' box on the ground, raised and grown by 0.05.
    const Box box = courses[1]->contentBounds();
    // The nodes span x from 0 to 20, so the centre is 10 and the half extent 10 + 0.05. They span
    // nothing in y and z, where only the 0.05 remains; the centre's y is the 0.5 of the second
    // course.
    EXPECT_NEAR(box.center.x, 10.0, 1e-12);
    EXPECT_NEAR(box.center.y, 0.5, 1e-12);
    EXPECT_NEAR(box.center.z, 5.0, 1e-12);
    EXPECT_NEAR(box.halfExtent.x, 10.05, 1e-12);
    EXPECT_NEAR(box.halfExtent.y, 0.05, 1e-12);
    EXPECT_NEAR(box.halfExtent.z, 0.05, 1e-12);
    // The position stays on the ground: the raised height applies to the drawing and the bounds
    // only.
    EXPECT_EQ(courses[1]->getPositionAccurate(), double3(10.0, 0.0, 5.0));
    EXPECT_TRUE(courses[1]->canFocus());
}

TEST_F(CourseARTest, ACourseOfRemovedNodesSitsAtTheOriginAndDrawsNoRoute) {
    CourseAR* course = addCourse();
    frame();
    // Removed nodes stay in the course's list and their pointers stay valid; the course has to
    // pass over them each time it is asked.
    for (GraphNodeItem* node : graph) {
        node->setRemoved(true);
    }
    EXPECT_FALSE(course->canFocus());
    EXPECT_EQ(course->getPositionAccurate(), double3(0.0));
    EXPECT_EQ(course->getPosition(), float3(0.0f));
    EXPECT_TRUE(drawnHeights(course).empty());
    EXPECT_EQ(lines, 0u);
    // An empty course has no bounds rather than an inverted box.
    course->graphNodes.clear();
    EXPECT_TRUE(course->contentBounds().isEmpty());
}

TEST_F(CourseARTest, OnlyATapNearADrawnSegmentPicksIt) {
    CourseAR* course = addCourse();
    // In the x-y plane for the identity projection: the raised segments run along y = 0.25.
    graph[0]->setPosition(double3(0.0, 0.0, 0.0));
    graph[1]->setPosition(double3(100.0, 0.0, 0.0));
    graph[2]->setPosition(double3(100.0, 100.0, 0.0));
    frame();
    struct Case {
        double x, y;
        uint32_t events;
        bool hit;
    } cases[] = {
        {50.0, 0.25 + 7.5, Tulm::PickEvent::TAP, true},
        {50.0, 0.25 - 7.5, Tulm::PickEvent::TAP, true},
        {50.0, 0.25 + 8.5, Tulm::PickEvent::TAP, false},
        {50.0, 0.25, Tulm::PickEvent::HOVER_MOVE, false},
        {100.0 + 7.5, 50.0, Tulm::PickEvent::TAP, true},
    };
    // The hits lie 7.5 pixels off and the miss 8.5, so the limit is between the two. The hover
    // case lies exactly on the line and fails only for its event.
    for (const Case& c : cases) {
        TapAt tap(c.x, c.y, c.events);
        float distance = -1.0f;
        const mat4 box = course->getNode()->worldBox();
        EXPECT_EQ(course->pick(tap.query, &box, &distance), c.hit) << c.x << ", " << c.y;
        if (c.hit) {
            EXPECT_NEAR(distance, 7.5f, 1e-4f);
        }
    }
    // A removed middle node joins its neighbours: the segment from the first to the last is picked.
    graph[1]->setRemoved(true);
    // The joined segment runs from (0, 0.25) to (100, 100.25), with this point in its middle. The
    // two old segments are 50 pixels away, so only the new one can be hit.
    TapAt diagonal(50.0, 50.25, Tulm::PickEvent::TAP);
    // Both the box and the distance may be null.
    EXPECT_TRUE(course->pick(diagonal.query, nullptr, nullptr));
}

TEST_F(CourseARTest, TheTourStartsAtItsFirstCoursesFirstLiveNode) {
    auto* appendix = static_cast<TourAR*>(tour->findAppendix(typeid(TourAR)));
    ASSERT_NE(appendix, nullptr);
    EXPECT_FALSE(appendix->startPosition().has_value());
    // Comes first in the layer but has no nodes, so the search has to go on to the next course.
    // There the first node is removed, which leaves the one at x = 10.
    CourseAR* empty = addItem<CourseAR>(tour);
    CourseAR* course = addCourse();
    (void)empty;
    graph[0]->setRemoved(true);
    // startPosition() also raises a flag when the position has changed since the last call. The
    // flags are cleared first so that the flag seen below comes from this call.
    appendix->pendingFlags = 0;
    ASSERT_TRUE(appendix->startPosition().has_value());
    EXPECT_EQ(*appendix->startPosition(), double3(10.0, 0.0, 5.0));
    EXPECT_NE(appendix->pendingFlags & TourAR::StartPositionChanged, 0u);
    appendix->pendingFlags = 0;
    appendix->startPosition();
    EXPECT_EQ(appendix->pendingFlags, 0u) << "unmoved";
    EXPECT_EQ(TourAR::of(course), appendix);
}
