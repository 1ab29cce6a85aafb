// The four views' cameras kept together: the moved view leads with centre, elevation, distance and yaw; a new
// stage elevation moves every view; a focus request runs once per frame, for the object named last.
#include "studio/shell/MultiViewCameraSync.h"
#include "studio/shell/FramingFocusCamera.h"

#include "studio/core/GlobalContext.h"
#include "studio/document/DocumentTreeObjects.h"
#include "studio/document/GeometryItem.h"
#include "Tulm/Plan/Shape.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/Grid.h"
#include "Tulm/Scene/OrbitManipulator.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace DocumentTree;
using Tulm::Studio::GlobalContext;
using filament::math::double3;

namespace {

// Counts the focus operations carried out on the main view's camera.
class FocusCounter : public FocusCamera {
public:
    // Only apply() counts as a focus. The elevation and centre passed in are ignored, so the
    // counter tells how often the camera was moved, not where to.
    void setElevation(double) override {}
    void setCenter(const double3&) override {}
    void apply() override { ++focuses; }
    int focuses = 0;
};

// Four orbit cameras with equal parameters, and a sync that has already seen the project and its
// current stage once. Because of that first update, whatever a test changes afterwards is measured
// against a known state instead of being taken for a new project.
class MultiViewCameraSyncTest : public TreeFixture {
protected:
    MultiViewCameraSyncTest() {
        filament::Engine* engine = project->context->getEngine();
        for (auto& view : views) {
            utils::Entity e = utils::EntityManager::get().create();
            entities.push_back(e);
            view = std::make_unique<Tulm::OrbitManipulatorY>(engine->createCamera(e));
            view->setPitch(0.3);
            view->setYaw(0.1);
            view->setDistance(10.0);
            view->setCenter(double3(1.0, 0.0, 2.0));
            // Applies the values set above, so that no view still counts as moved when the first
            // sync runs.
            view->update();
        }
        stage = addStage(nullptr, "floor");
        layer = addLayer(stage);
        frame();
        project->selection().setCurrentStage(stage);
        sync.update(project, raw(), nullptr); // first sight of the project
        for (auto& view : views) {
            view->update();
        }
    }
    ~MultiViewCameraSyncTest() override {
        // The global context outlives the fixture, and a test may leave a pointer to one of its
        // objects in the slot, as NoProjectDoesNothing does.
        GlobalContext::Instance()->SetObject("focus", nullptr);
        for (auto& view : views) {
            // The manipulators were built on the engine's cameras, so they go before the camera
            // components, and the entities go last.
            view.reset();
        }
        filament::Engine* engine = project->context->getEngine();
        for (utils::Entity e : entities) {
            engine->destroyCameraComponent(e);
            utils::EntityManager::get().destroy(e);
        }
    }
    // The index gives the role: 0 is the main perspective view, 1 the top view, and 2 and 3 the
    // remaining orthographic ones.
    Tulm::Studio::IntegrationUI::MultiViewCameraSync::Views raw() const {
        return {views[0].get(), views[1].get(), views[2].get(), views[3].get()};
    }
    // Returns a reference to the live parameters, so each call reads what the last sync left
    // there.
    const Tulm::OrbitManipulatorY::Parameters& at(int i) const { return views[size_t(i)]->parameters(); }

    Tulm::Studio::IntegrationUI::MultiViewCameraSync sync;
    std::unique_ptr<Tulm::OrbitManipulatorY> views[4];
    std::vector<utils::Entity> entities;
    Stage* stage = nullptr;
    Layer* layer = nullptr;
};

TEST_F(MultiViewCameraSyncTest, TheMovedViewLeadsAndPitchStaysPerView) {
    views[2]->setPitch(1.2);
    // Applied at once, so view 2 has its own pitch but is not a second moved view beside view 1.
    views[2]->update();
    // Orbit the top view.
    views[1]->setYaw(0.9);
    views[1]->setDistance(42.0);
    views[1]->setCenter(double3(5.0, 0.0, -3.0));
    views[1]->setPitch(1.5);
    // View 1 is the one view with changes not yet applied by update(), and that makes it the
    // leader.
    sync.update(project, raw(), nullptr);
    for (int i : {0, 2, 3}) {
        // All views started at yaw 0.1, so the leader's turn of 0.8 brings the others to 0.9 too.
        // The next test uses different headings, where a turn and a plain copy give different
        // results.
        EXPECT_DOUBLE_EQ(at(i).yaw, 0.9) << i;
        EXPECT_DOUBLE_EQ(at(i).distance, 42.0) << i;
        EXPECT_DOUBLE_EQ(at(i).center.x, 5.0) << i;
        EXPECT_DOUBLE_EQ(at(i).center.z, -3.0) << i;
        EXPECT_FALSE(views[size_t(i)]->isDirty()) << "applied: " << i;
    }
    // The leader's pitch of 1.5 reaches no other view: view 0 keeps the fixture's 0.3 and view 2
    // the 1.2 set above.
    EXPECT_DOUBLE_EQ(at(0).pitch, 0.3);
    EXPECT_DOUBLE_EQ(at(2).pitch, 1.2);
    EXPECT_DOUBLE_EQ(at(1).pitch, 1.5);
    // Nothing moved: nothing is copied.
    views[3]->setParameter("yaw", 0.2);
    // Applying the yaw here, before the sync, means that view 3 does not count as moved. Its 0.2
    // therefore stays its own and view 0 remains at 0.9.
    views[3]->update();
    sync.update(project, raw(), nullptr);
    EXPECT_DOUBLE_EQ(at(0).yaw, 0.9);
}

// As the views are set up: the perspective view turned 45 degrees, the top view north up. A new project leaves the
// top view north up, and orbiting either view turns the other by as much, each from its own heading.
TEST_F(MultiViewCameraSyncTest, EachViewKeepsItsHeadingAndTurnsWithTheMovedOne) {
    const double degree = M_PI / 180.0;
    views[0]->setParameter("yawInDegrees", 45.0);
    views[1]->setParameter("yawInDegrees", 0.0);
    // Equal ends of the range hold the pitch at a single value, as for the top view of the
    // four-view layout.
    views[1]->setParameter("pitchRangeInDegrees", filament::math::double2(0.0, 0.0));
    // The fixture's sync has already met this project with all yaws at 0.1. A new one must take
    // the headings of 45 and 0 degrees as its starting point.
    Tulm::Studio::IntegrationUI::MultiViewCameraSync fresh;
    fresh.update(project, raw(), nullptr); // a project seen for the first time
    EXPECT_NEAR(at(1).yaw, 0.0, 1e-9) << "the top view stays north up";
    EXPECT_NEAR(at(0).yaw, 45.0 * degree, 1e-9);

    // The main view goes from 45 to 55 degrees, and the top view follows by the same 10, from 0 to
    // 10. Copying the yaw would have put it at 55.
    views[0]->setParameter("deltaYawInDegrees", 10.0);
    fresh.update(project, raw(), nullptr);
    EXPECT_NEAR(at(1).yaw, 10.0 * degree, 1e-9);
    // Now the top view leads, from 10 to -20 degrees, and the same turn of -30 takes the main view
    // from 55 to 25.
    views[1]->setParameter("deltaYawInDegrees", -30.0);
    fresh.update(project, raw(), nullptr);
    EXPECT_NEAR(at(0).yaw, 25.0 * degree, 1e-9);
}

TEST_F(MultiViewCameraSyncTest, ANewStageElevationMovesEveryViewAndTheGrid) {
    auto* upper = addStage(nullptr, "upper");
    upper->setElevation(4.5f);
    frame();
    project->selection().setCurrentStage(upper);
    // Only view 0 gets this centre; the others are still at (1, 0, 2). All four are expected at
    // (7, 0, 8), so a new stage spreads the main view's x and z and sets the centre's height of 2
    // to zero, the floor height being held by the elevation.
    views[0]->setCenter(double3(7.0, 2.0, 8.0));
    views[0]->update();
    Tulm::Grid* grid = Tulm::Grid::create(project->context, 0, 1.0f);
    ASSERT_NE(grid, nullptr);
    // Cleared so that a flag found after the sync can only have been set by it.
    grid->dirtyFlags = 0;
    sync.update(project, raw(), grid);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(at(i).elevation, 4.5) << i;
        EXPECT_EQ(at(i).center, double3(7.0, 0.0, 8.0)) << "horizontal centre kept, height dropped: " << i;
    }
    EXPECT_FLOAT_EQ(grid->elevation, 4.5f);
    EXPECT_NE(grid->dirtyFlags, 0u) << "the grid parameter is marked changed";
    project->context->destroy(grid);
}

TEST_F(MultiViewCameraSyncTest, AFocusSetTwiceInAFrameRunsOnceForTheLast) {
    auto* first = addItem<FakeModel>(layer, "first");
    auto* second = addItem<FakeModel>(layer, "second");
    frame();
    FocusCounter camera;
    Locatable::setFocusCamera(&camera);
    GlobalContext* global = GlobalContext::Instance();
    global->SetObject("focus", static_cast<Identifiable*>(first));
    // Replaces the first request in the same slot before a sync has run, so just the second object
    // is left to focus.
    global->SetObject("focus", static_cast<Identifiable*>(second));
    sync.update(project, raw(), nullptr);
    EXPECT_EQ(camera.focuses, 1);
    EXPECT_EQ(project->selection().focused, second);
    EXPECT_EQ(global->GetObject("focus"), nullptr) << "taken and cleared";
    // The slot is empty by now, so this update moves no camera, and it resets the selection's
    // focused object, which lasts for one update.
    sync.update(project, raw(), nullptr);
    EXPECT_EQ(camera.focuses, 1) << "carried out once";
    EXPECT_EQ(project->selection().focused, nullptr);
    // The counter is a local of this test, so the static pointer to it must be cleared before it
    // goes out of scope.
    Locatable::setFocusCamera(nullptr);
    (void)first;
}

// F frames the selection: the box of the selected model ends up inside every view (a perspective main view and the
// three orthographic ones, as the four-view layout has them) and fills the view that needs the most, whether the
// camera stood too near or too far.
TEST_F(MultiViewCameraSyncTest, FocusFramesTheSelectionInEveryView) {
    using filament::math::double4;
    using filament::math::mat4;
    // A 1.6 : 1 view with the 45-degree square frustum the layouts fit, perspective or orthographic.
    const double h = std::tan(22.5 * M_PI / 180.0);
    for (int i = 0; i < 4; ++i) {
        // With h about 0.414, w is half the near plane's width and t half its height. View 0 has
        // its near plane at 2.5, which gives w = 1.036 and t = 0.647.
        const double n = i == 0 ? 2.5 : 1.0, f = 10000.0, w = n * h, t = n * h / 1.6;
        mat4 P = mat4::frustum(-w, w, -t, t, n, f);
        if (i > 0) {
            // Matrices are indexed by column, then row. This one maps depths from -n to -f onto -1
            // to 1 and leaves w at 1, so distance alone changes no size: unscaled, the view would
            // span 0.414 units to either side. Framing in these views therefore relies on the
            // scaling as well.
            P = mat4();
            P[0][0] = n / w;
            P[1][1] = n / t;
            P[2][2] = -2.0 / (f - n);
            P[3][2] = -(f + n) / (f - n);
        }
        views[size_t(i)]->setCustomProjection(P, n, f);
        // Wide enough for the starting distances of 10 and 2000 used below, so neither is clamped.
        views[size_t(i)]->setParameter("distanceRange", filament::math::double2(5.0, 5000.0));
    }
    // Fixes the directions of the three orthographic views: the top view by its pitch, the other
    // two at the same pitch with yaws 90 degrees apart. Framing can then change only their centre,
    // distance and scaling.
    views[1]->setParameter("pitchRangeInDegrees", filament::math::double2(0.0, 0.0));
    views[2]->setParameter("pitchRangeInDegrees", filament::math::double2(90.0, 90.0));
    views[2]->setParameter("yawRangeInDegrees", filament::math::double2(0.0, 0.0));
    views[3]->setParameter("pitchRangeInDegrees", filament::math::double2(90.0, 90.0));
    views[3]->setParameter("yawRangeInDegrees", filament::math::double2(90.0, 90.0));
    Tulm::Studio::IntegrationUI::FramingFocusCamera camera;
    camera.views = {views[0].get(), views[1].get(), views[2].get(), views[3].get()};
    Locatable::setFocusCamera(&camera);
    auto* model = addItem<FakeModel>(layer, "model");
    // Geometry has no node: its shape's box is what F frames.
    auto* shape = addItem<GeometryItem>(addLayer(stage, LayerType::Shape, "shapes"), "room");
    frame();

    struct Case {
        const char* what;
        // Set on every view before the focus, so that no case profits from the framing the
        // previous one left behind.
        double startDistance;
        double3 position, scale;
        bool geometry;
    };
    const Case cases[] = {
        {"a wide building seen from too near", 10.0, {30.0, 0.0, -12.0}, {40.0, 6.0, 25.0}, false},
        {"a small kiosk seen from far away", 2000.0, {-3.0, 0.0, 4.0}, {3.0, 2.0, 1.5}, false},
        {"a flat room of geometry seen from too near", 10.0, {120.0, 0.0, 60.0}, {90.0, 0.0, 50.0}, true},
    };
    for (const Case& c : cases) {
        for (auto& view : views) {
            view->setDistance(c.startDistance);
            view->update();
        }
        Identifiable* target = model;
        mat4 box;
        if (c.geometry) {
            Tulm::Impl::Feature& f = shape->shape()->feature;
            f = Tulm::Impl::Feature{};
            f.setKind(Tulm::Impl::FeatureType::Polygons);
            // Half the extents, hiding the tangent h from above. For the room they are (45, 0,
            // 25), so the ring runs from 75 to 165 in x and from 35 to 85 in z.
            const double3 h = c.scale * 0.5;
            const Tulm::Impl::Feature::Vertex ring[] = {c.position + double3(-h.x, 0.0, -h.z),
                                                        c.position + double3(h.x, 0.0, -h.z),
                                                        c.position + double3(h.x, 0.0, h.z),
                                                        c.position + double3(-h.x, 0.0, h.z)};
            Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, ring, 4);
            target = shape;
            // Builds the matrix that maps the cube from -1 to 1 onto the box: half extents on the
            // diagonal, the centre in the last column. With a height of zero the eight corners
            // fall together in pairs.
            box[0][0] = h.x;
            box[1][1] = h.y;
            box[2][2] = h.z;
            box[3] = double4(c.position, 1.0);
        } else {
            model->setTransform(mat4::translation(c.position) * mat4::scaling(c.scale));
        }
        frame();
        project->selection().Clear();
        project->selection().Add(target);
        GlobalContext* global = GlobalContext::Instance();
        // The project is set on the global context just for the call; the sync below gets it as an
        // argument.
        global->project = project;
        global->FocusSelection(); // what F does
        global->project = nullptr;
        sync.update(project, raw(), nullptr);
        if (!c.geometry) {
            // Has the same form as the matrix built for geometry, so the corner loop below serves
            // both.
            box = model->getNode()->worldBox();
        }
        double widest = 0.0;
        for (int i = 0; i < 4; ++i) {
            Tulm::OrbitManipulatorY& view = *views[size_t(i)];
            // Applies what the sync left pending, so that the matrices read next belong to the
            // framed view.
            view.update();
            // As rendered: Filament's projection carries the view's scaling.
            const mat4 clip = view.getCamera()->getCullingProjectionMatrix() * inverse(view.getModelMatrix());
            // The farthest corner from the view's middle, in clip units: 0 is the centre and 1 the
            // edge.
            double reach = 0.0;
            for (int k = 0; k < 8; ++k) {
                // The three bits of k choose the signs, so k = 5 gives (1, -1, 1).
                const double4 corner((k & 1) ? 1.0 : -1.0, (k & 2) ? 1.0 : -1.0, (k & 4) ? 1.0 : -1.0, 1.0);
                const double4 q = clip * (box * corner);
                // Must hold before the division: a corner behind a perspective camera has a
                // negative w, and dividing by it could mirror the corner into view.
                ASSERT_GT(q.w, 0.0) << c.what << ", view " << i << ": the corner lies in front of the camera";
                reach = std::max({reach, std::abs(q.x / q.w), std::abs(q.y / q.w)});
            }
            EXPECT_LE(reach, 1.0) << c.what << ", view " << i << ": the whole box is in view";
            widest = std::max(widest, reach);
        }
        // One view is enough, since the views share a distance and the box may look small in the
        // others. Had the camera stayed 2000 away, half the width in view would be about 828
        // units, and a box a few units wide would score close to zero.
        EXPECT_GE(widest, 0.6) << c.what << ": the box fills the view that needs the most";
    }
    Locatable::setFocusCamera(nullptr);
}

TEST_F(MultiViewCameraSyncTest, NoProjectDoesNothing) {
    GlobalContext::Instance()->SetObject("focus", static_cast<Identifiable*>(project));
    // Left unapplied, so with a project this view would lead. Without one, view 0 keeps its 0.1
    // and the focus request stays in its slot.
    views[1]->setYaw(2.0);
    sync.update(nullptr, raw(), nullptr);
    EXPECT_DOUBLE_EQ(at(0).yaw, 0.1);
    EXPECT_NE(GlobalContext::Instance()->GetObject("focus"), nullptr);
}

} // namespace
