// Building courses and ranges from the selection, the scene menu's choice of entries, and the AR link mode.
#include "studio/ar/CourseActions.h"

#include "ARFixture.h"
#include "studio/ar/ARSceneMenu.h"
#include "studio/ar/AppendixARCustomRange.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/CourseAR.h"
#include "studio/ar/LinkInteractionVisitorAR.h"
#include "studio/ar/TourAR.h"
#include "studio/ar/VideoARItem.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ModelItem.h"
#include "studio/document/POIItem.h"
#include "Tulm/Plan/Shape.h"
#include "studio/editing/LinkInteractionHandler.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Shape/Feature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace ARTest;

namespace {

// Sets up one current stage with a layer for each kind of item. The two shape layers differ in one
// thing: areas has usage 1, which makes its geometries semantic areas, while plain does not. The
// tests use this pair to show where the difference counts.
class CourseActions : public CurrentProjectFixture {
protected:
    CourseActions() {
        stage = addStage();
        areas = addLayer(stage, LayerType::Shape);
        areas->usage = 1;
        plain = addLayer(stage, LayerType::Shape);
        route = addLayer(stage, LayerType::Route);
        objects = addLayer(stage, LayerType::Object);
        symbols = addLayer(stage, LayerType::Symbol);
        tourLayer = addLayer(stage, LayerType::Tour);
        tour = static_cast<TourAR*>(tourLayer->appendix(typeid(TourAR)));
        project->selection().setCurrentStage(stage);
        frame();
    }
    // A square of the ground from (x, z) to (x + size, z - size).
    GeometryItem* square(Layer* layer, double x, double z, double size) {
        auto* g = addItem<GeometryItem>(layer);
        const Tulm::Impl::Feature::Vertex ring[] = {
            {x, 0, z}, {x + size, 0, z}, {x + size, 0, z - size}, {x, 0, z - size}};
        // The ring has four corners and does not repeat the first. It extends towards negative z:
        // square(layer, 0, 0, 10) covers x from 0 to 10 and z from -10 to 0, which is why items
        // meant to lie inside have a negative z.
        Tulm::Impl::Feature::appendSegment(g->shape()->feature, Tulm::Impl::SegmentType::Ring, ring, 4);
        g->shape()->feature.setKind(Tulm::Impl::FeatureType::Polygons);
        return g;
    }
    template <typename T> T* at(Layer* layer, double x, double z) {
        auto* item = addItem<T>(layer);
        item->setPosition(double3(x, 0.0, z));
        return item;
    }
    static Identifiable* rangeOf(Identifiable* object) {
        // The reference is null for an object that cannot have a range. That case and an empty
        // reference both come out as null here, so a test that needs the difference has to ask for
        // the reference itself.
        Reference* range = CourseAction::GetCustomRangeReference(object);
        return range && range->target() ? range->target()->asIdentifiable() : nullptr;
    }

    Stage* stage = nullptr;
    Layer* areas = nullptr;
    Layer* plain = nullptr;
    Layer* route = nullptr;
    Layer* objects = nullptr;
    Layer* symbols = nullptr;
    Layer* tourLayer = nullptr;
    TourAR* tour = nullptr;
};

} // namespace

TEST_F(CourseActions, ACourseIsTheSelectedNodesInSelectionOrder) {
    auto* a = at<GraphNodeItem>(route, 0, 0);
    auto* b = at<GraphNodeItem>(route, 1, 0);
    auto* c = at<GraphNodeItem>(route, 2, 0);
    auto* model = at<ModelItem>(objects, 0, 0);
    // The order c, a, b differs from the order of creation and from the order along x, so the
    // expected list can only come from the selection.
    select({c, model, a, b});
    CourseAR* course = CourseAction::CreateCourse(tour);
    ASSERT_NE(course, nullptr);
    EXPECT_EQ(course->graphNodes, (std::vector<GraphNodeItem*>{c, a, b})) << "only the graph nodes, in order";
    EXPECT_EQ(course->layer(), tourLayer);
    EXPECT_EQ(course->color.a, 1.0f);
    EXPECT_NE(course->getNode(), nullptr);
    EXPECT_TRUE(tour->courses.empty()) << "the tour's list is not where new courses go";
    // Filling again replaces the whole list.
    select({b});
    // The course held c, a and b; afterwards it holds b alone, so the selection is not appended.
    CourseAction::FillCourseFromSelection(course);
    EXPECT_EQ(course->graphNodes, (std::vector<GraphNodeItem*>{b}));
    // The new course is one undoable addition.
    flush();
    // The flush before it brings the creation into the history. After the undo the course object
    // still exists, only marked as removed and taken off the layer's list, so it can still be
    // read.
    undo();
    EXPECT_TRUE(course->isRemoved());
    EXPECT_TRUE(std::find(tourLayer->items.begin(), tourLayer->items.end(), course) == tourLayer->items.end());
    // Without a tour there is no layer to put a course in, and the answer is null.
    EXPECT_EQ(CourseAction::CreateCourse(nullptr), nullptr);
}

TEST_F(CourseActions, AGeometryBecomesTheRangeOfTheItemsItHolds) {
    GeometryItem* hall = square(areas, 0, 0, 10);
    auto* inside = at<VideoARItem>(objects, 2, -2);
    auto* outside = at<VideoARItem>(objects, 20, -2);
    // Covers x from 19 to 21 and z from -3 to -1. Both videos start linked to it, so the test can
    // tell a replaced link from a kept one.
    GeometryItem* before = square(areas, 19, -1, 2);
    CourseAction::SetReference(inside->objectConfig.customRange, before);
    CourseAction::SetReference(outside->objectConfig.customRange, before);
    CourseAction::AssignCustomRange(hall, objects);
    EXPECT_EQ(rangeOf(inside), hall);
    EXPECT_EQ(rangeOf(outside), before) << "outside the geometry: kept";
    // A layer of another stage is not touched.
    Stage* other = addStage();
    Layer* far = addLayer(other, LayerType::Object);
    auto* elsewhere = at<VideoARItem>(far, 2, -2);
    // The video of the other stage has the same coordinates as the one inside the hall, so nothing
    // but its stage keeps it from being linked.
    CourseAction::AssignCustomRange(hall, far);
    EXPECT_EQ(rangeOf(elsewhere), nullptr);
}

TEST_F(CourseActions, AutomaticLinkingPicksTheNearerArea) {
    GeometryItem* wide = square(areas, 0, 0, 20);  // centre (10, -10)
    GeometryItem* small = square(areas, 2, -2, 4); // centre (4, -4)
    auto* node = at<GraphNodeItem>(route, 3, -3);
    auto* poi = at<POIItem>(symbols, 15, -15);
    auto* lost = at<POIItem>(symbols, 50, 50);
    auto* model = at<ModelItem>(objects, 3, -3);
    // Linked beforehand so that the clearing shows. This differs from AssignCustomRange, which
    // leaves the link of an item outside its geometry alone.
    CourseAction::SetReference(static_cast<AppendixARCustomRange*>(lost->findAppendix(typeid(AppendixARCustomRange)))
                                   ->customRange,
                               wide);
    select({node, poi, lost, model});
    // The layer names the geometries to choose from; the items to link come from the selection.
    CourseAction::LinkCustomRangeAutomatically(areas);
    EXPECT_EQ(rangeOf(node), small);
    EXPECT_EQ(rangeOf(poi), wide);
    EXPECT_EQ(rangeOf(lost), nullptr) << "held by no geometry: cleared";
    EXPECT_EQ(rangeOf(model), small) << "through its AR appendix";
}

// The rule decides which entries are offered, the flags which of them can be chosen. A graph node
// settles the rule even with a video beside it. A geometry of a plain layer still gives the range
// rule, but with its entry disabled, and adding a semantic one to it does not enable it.
TEST_F(CourseActions, TheSceneMenuFollowsTheSelectedClasses) {
    auto* node = at<GraphNodeItem>(route, 0, 0);
    GeometryItem* semantic = square(areas, 0, 0, 4);
    GeometryItem* ordinary = square(plain, 0, 0, 4);
    auto* poi = at<POIItem>(symbols, 0, 0);
    auto* video = at<VideoARItem>(objects, 0, 0);
    using Entries = ARSceneMenu::Entries;
    struct Case {
        std::vector<Identifiable*> selected;
        Entries::Rule rule;
        bool generate, asRange, linkCourse, linkRange;
    } cases[] = {
        {{node}, Entries::GenerateCourse, true, false, false, false},
        {{node, video}, Entries::GenerateCourse, true, false, false, false},
        {{semantic}, Entries::AsCustomRange, false, true, false, false},
        {{ordinary}, Entries::AsCustomRange, false, false, false, false},
        {{semantic, ordinary}, Entries::AsCustomRange, false, false, false, false},
        {{poi}, Entries::LinkContent, false, false, false, true},
        {{video}, Entries::LinkContent, false, false, true, true},
        {{}, Entries::None, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The selection is emptied first because Add only adds to it; otherwise each case would
        // also see the objects of the one before.
        select({});
        for (Identifiable* object : c.selected) {
            project->selection().Add(object);
        }
        const Entries entries = ARSceneMenu::entriesFor(project);
        EXPECT_EQ(entries.rule, c.rule) << c.selected.size();
        EXPECT_EQ(entries.generateEnabled, c.generate);
        EXPECT_EQ(entries.asRangeEnabled, c.asRange);
        // The expected value covers two flags: false means that the course entry is either not
        // offered or offered but disabled.
        EXPECT_EQ(entries.linkCourse && entries.linkCourseEnabled, c.linkCourse);
        EXPECT_EQ(entries.linkRangeEnabled, c.linkRange);
        // With nothing selected the tour is left open, as the value is then compared with itself;
        // every other case must find the stage's tour.
        EXPECT_EQ(entries.tour, c.rule == Entries::None ? entries.tour : tour);
    }
    // Without a tour in the stage, course generation is offered but cannot be chosen.
    tourLayer->removeAppendix(typeid(TourAR));
    select({node});
    const Entries without = ARSceneMenu::entriesFor(project);
    EXPECT_EQ(without.rule, Entries::GenerateCourse);
    EXPECT_FALSE(without.generateEnabled);
    // Removing the appendix only detached it. It goes back on its layer so that the stage is
    // complete again when the fixture is taken down.
    tourLayer->attachAppendix(tour);
}

namespace {

// Drives the link visitor without a pointer or a view: offered() collects the candidates for the
// current selection, and tap() puts a target into the handler and links it. The two are
// independent, so a target can be tapped without having been collected.
class ARLinkMode : public CourseActions {
protected:
    // The visitor is built from the handler, so handler has to stay declared before it: members
    // are initialized in the order of their declaration.
    ARLinkMode() : handler(new LinkInteractionHandler(project->context)), visitor(handler) {}
    // The handler is released through the project's context, which is still there because the base
    // fixtures are taken down after this body.
    ~ARLinkMode() override { project->context->destroy(handler); }
    // The candidates for the selection, as the link mode collects them.
    std::vector<Locatable*> offered() {
        // The visitor's candidates and the handler's hoverables are separate lists, and both are
        // emptied so that a second call in one test does not see the results of the first.
        visitor.reset();
        handler->hoverables.clear();
        EXPECT_FALSE(visitor.visitProject(*project));
        return visitor.candidates;
    }
    void tap(Locatable* target) {
        handler->target = target;
        visitor.link();
    }

    LinkInteractionHandler* handler;
    LinkInteractionVisitorAR visitor;
};

} // namespace

TEST_F(ARLinkMode, AnObjectIsOfferedTheSemanticAreasThatHoldIt) {
    GeometryItem* a = square(areas, 0, 0, 10);
    GeometryItem* b = square(areas, 2, -2, 4);
    square(areas, 20, 0, 4);        // does not hold it
    square(plain, 0, 0, 10);        // not a semantic area
    // Has the right usage and a square at the same coordinates, so only its stage can rule it out.
    Layer* elsewhere = addLayer(addStage(), LayerType::Shape);
    elsewhere->usage = 1;
    square(elsewhere, 0, 0, 10);    // another stage
    auto* node = at<GraphNodeItem>(route, 3, -3);
    select({node});
    // The node at (3, -3) lies in a, which covers x from 0 to 10, and in b, from 2 to 6. The order
    // is compared too, and is that in which the two were made.
    EXPECT_EQ(offered(), (std::vector<Locatable*>{a, b}));
    EXPECT_EQ(handler->hoverables.size(), 2u);
    tap(b);
    EXPECT_EQ(rangeOf(node), b);
    tap(b);
    EXPECT_EQ(rangeOf(node), nullptr) << "tapped again: unlinked";

    // Two POIs: the one already linked to the geometry is unlinked, the other linked.
    auto* p = at<POIItem>(symbols, 3, -3);
    auto* q = at<POIItem>(symbols, 4, -4);
    CourseAction::SetReference(*CourseAction::GetCustomRangeReference(q), a);
    select({p, q});
    tap(a);
    EXPECT_EQ(rangeOf(p), a);
    EXPECT_EQ(rangeOf(q), nullptr);
}

// The two directions differ for a video: with items selected, tapping a course links the model but
// passes over the video; with the course selected, tapping the video links it.
TEST_F(ARLinkMode, ModelsAndCoursesLinkBothWays) {
    auto* n1 = at<GraphNodeItem>(route, 0, 0);
    auto* n2 = at<GraphNodeItem>(route, 5, 0);
    select({n1, n2});
    CourseAR* course = CourseAction::CreateCourse(tour);
    ASSERT_NE(course, nullptr);
    auto* model = at<ModelItem>(objects, 1, 1);
    auto* video = at<VideoARItem>(objects, 2, 2);
    auto* stray = at<ModelItem>(addLayer(stage, LayerType::General), 3, 3);
    // An item is offered the courses of its stage's tour layers, though the tour's own list is empty.
    select({video, model});
    std::vector<Locatable*> candidates = offered();
    // Only the presence of the course is asked for here, while the list offered to a course is
    // compared as a whole further down.
    EXPECT_TRUE(std::find(candidates.begin(), candidates.end(), course) != candidates.end());
    // Tapping the course links the selected models only.
    tap(course);
    EXPECT_TRUE(course->models.contains(model));
    EXPECT_FALSE(course->models.contains(video));
    tap(course);
    EXPECT_FALSE(course->models.contains(model));
    // A course is offered the models, videos and audio of its stage's object layers; a tap toggles the one tapped.
    select({course});
    candidates = offered();
    // The stray model is on the same stage but in a General layer, which is enough to leave it
    // out.
    EXPECT_EQ(candidates, (std::vector<Locatable*>{model, video}));
    EXPECT_TRUE(std::find(candidates.begin(), candidates.end(), stray) == candidates.end());
    tap(video);
    EXPECT_TRUE(course->models.contains(video));
    tap(video);
    EXPECT_FALSE(course->models.contains(video));
    // Nothing linkable selected: nothing offered, a tap changes nothing.
    select({n1});
    // No geometry has been made in this test, so there is no range to offer to a graph node.
    EXPECT_TRUE(offered().empty());
}

// The links are not undoable, but each one counts as a change of the project: closing it must still ask about
// them. A choice that changes nothing counts nothing.
TEST_F(ARLinkMode, DirectLinksCountAsChanges) {
    GeometryItem* hall = square(areas, 0, 0, 10);
    auto* node = at<GraphNodeItem>(route, 3, -3);
    auto* video = at<VideoARItem>(objects, 2, -2);
    auto* model = at<ModelItem>(objects, 1, -1);
    select({node});
    CourseAR* course = CourseAction::CreateCourse(tour);
    ASSERT_NE(course, nullptr);
    flush();
    // Creating the course was undoable. With that step flushed and cleared away, a history that
    // can undo in the loop can only come from the case just run.
    history().clear();
    // The cases run in order on the same objects and build on each other, so they cannot be
    // reordered freely. Assigning the hall links the video, which is why the second assignment
    // changes nothing and why the later tap on the hall unlinks the video. The fill counts as a
    // change although the course already holds this one node from its creation.
    struct Case {
        const char* name;
        std::vector<Identifiable*> selected;
        std::function<void()> act;
        bool changes;
    } cases[] = {
        {"fill", {node}, [&] { CourseAction::FillCourseFromSelection(course); }, true},
        {"add models", {model}, [&] { CourseAction::AddSelectionToCourse(course); }, true},
        {"add models again", {model}, [&] { CourseAction::AddSelectionToCourse(course); }, false},
        {"assign range", {}, [&] { CourseAction::AssignCustomRange(hall, objects); }, true},
        {"assign range again", {}, [&] { CourseAction::AssignCustomRange(hall, objects); }, false},
        {"link automatically", {node}, [&] { CourseAction::LinkCustomRangeAutomatically(areas); }, true},
        {"link mode, range", {video}, [&] { tap(hall); }, true},
        {"link mode, course", {course}, [&] { tap(video); }, true},
    };
    for (const Case& c : cases) {
        select({});
        for (Identifiable* object : c.selected) {
            project->selection().Add(object);
        }
        const int32_t before = project->changeCounter();
        c.act();
        // Asks only whether the counter moved, not by how much, so an action may count more than
        // one change.
        EXPECT_EQ(project->changeCounter() != before, c.changes) << c.name;
        EXPECT_FALSE(history().canUndo()) << c.name << ": recorded";
    }
    EXPECT_EQ(rangeOf(video), nullptr) << "tapped while linked: unlinked";
    // The model came in through "add models" and the video through "link mode, course"; the later
    // cases must not have dropped either.
    EXPECT_TRUE(course->models.contains(model) && course->models.contains(video));
}
