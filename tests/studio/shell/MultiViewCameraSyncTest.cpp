// The four views' cameras kept together: the moved view leads with centre, elevation, distance and yaw; a new
// stage elevation moves every view; a focus request runs once per frame, for the object named last.
#include "studio/shell/MultiViewCameraSync.h"

#include "studio/core/GlobalContext.h"
#include "studio/document/DocumentTreeObjects.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/Grid.h"
#include "Tulm/Scene/OrbitManipulator.h"

#include <filament/Engine.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace DocumentTree;
using Tulm::Studio::GlobalContext;
using filament::math::double3;

namespace {

// Counts the focus operations carried out on the main view's camera.
class FocusCounter : public FocusCamera {
public:
    void setElevation(double) override {}
    void setCenter(const double3&) override {}
    void apply() override { ++focuses; }
    int focuses = 0;
};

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
        GlobalContext::Instance()->SetObject("focus", nullptr);
        for (auto& view : views) {
            view.reset();
        }
        filament::Engine* engine = project->context->getEngine();
        for (utils::Entity e : entities) {
            engine->destroyCameraComponent(e);
            utils::EntityManager::get().destroy(e);
        }
    }
    Tulm::Studio::IntegrationUI::MultiViewCameraSync::Views raw() const {
        return {views[0].get(), views[1].get(), views[2].get(), views[3].get()};
    }
    const Tulm::OrbitManipulatorY::Parameters& at(int i) const { return views[size_t(i)]->parameters(); }

    Tulm::Studio::IntegrationUI::MultiViewCameraSync sync;
    std::unique_ptr<Tulm::OrbitManipulatorY> views[4];
    std::vector<utils::Entity> entities;
    Stage* stage = nullptr;
    Layer* layer = nullptr;
};

TEST_F(MultiViewCameraSyncTest, TheMovedViewLeadsAndPitchStaysPerView) {
    views[2]->setPitch(1.2);
    views[2]->update();
    // Orbit the top view.
    views[1]->setYaw(0.9);
    views[1]->setDistance(42.0);
    views[1]->setCenter(double3(5.0, 0.0, -3.0));
    views[1]->setPitch(1.5);
    sync.update(project, raw(), nullptr);
    for (int i : {0, 2, 3}) {
        EXPECT_DOUBLE_EQ(at(i).yaw, 0.9) << i;
        EXPECT_DOUBLE_EQ(at(i).distance, 42.0) << i;
        EXPECT_DOUBLE_EQ(at(i).center.x, 5.0) << i;
        EXPECT_DOUBLE_EQ(at(i).center.z, -3.0) << i;
        EXPECT_FALSE(views[size_t(i)]->isDirty()) << "applied: " << i;
    }
    EXPECT_DOUBLE_EQ(at(0).pitch, 0.3);
    EXPECT_DOUBLE_EQ(at(2).pitch, 1.2);
    EXPECT_DOUBLE_EQ(at(1).pitch, 1.5);
    // Nothing moved: nothing is copied.
    views[3]->setParameter("yaw", 0.2);
    views[3]->update();
    sync.update(project, raw(), nullptr);
    EXPECT_DOUBLE_EQ(at(0).yaw, 0.9);
}

TEST_F(MultiViewCameraSyncTest, ANewStageElevationMovesEveryViewAndTheGrid) {
    auto* upper = addStage(nullptr, "upper");
    upper->setElevation(4.5f);
    frame();
    project->selection().setCurrentStage(upper);
    views[0]->setCenter(double3(7.0, 2.0, 8.0));
    views[0]->update();
    Tulm::Grid* grid = Tulm::Grid::create(project->context, 0, 1.0f);
    ASSERT_NE(grid, nullptr);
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
    global->SetObject("focus", static_cast<Identifiable*>(second));
    sync.update(project, raw(), nullptr);
    EXPECT_EQ(camera.focuses, 1);
    EXPECT_EQ(project->selection().focused, second);
    EXPECT_EQ(global->GetObject("focus"), nullptr) << "taken and cleared";
    sync.update(project, raw(), nullptr);
    EXPECT_EQ(camera.focuses, 1) << "carried out once";
    EXPECT_EQ(project->selection().focused, nullptr);
    Locatable::setFocusCamera(nullptr);
    (void)first;
}

TEST_F(MultiViewCameraSyncTest, NoProjectDoesNothing) {
    GlobalContext::Instance()->SetObject("focus", static_cast<Identifiable*>(project));
    views[1]->setYaw(2.0);
    sync.update(nullptr, raw(), nullptr);
    EXPECT_DOUBLE_EQ(at(0).yaw, 0.1);
    EXPECT_NE(GlobalContext::Instance()->GetObject("focus"), nullptr);
}

} // namespace
