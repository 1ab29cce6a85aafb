// Dropping an asset dragged out of the asset window onto the 3D views: where the item lands and what leaves the
// document unchanged. Four views share one scene on the engine's no-op back end; the pointer is in one of them.
#include "studio/interchange/AssetImport.h"
#include "studio/core/DockLayout.h"
#include "studio/core/GlobalContext.h"
#include "studio/shell/SceneBackdrop.h"
#include "studio/commands/CommandContext.h"
#include "studio/document/Asset.h"
#include "studio/document/ModelItem.h"
#include "studio/document/Stage.h"
#include "studio/shell/ProgramRegistrations.h"

#include "ScratchFolder.h"

#include "Tulm/UI/HeadlessUI.h"
#include "studio/editing/FourViews.h"
#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <numbers>

using namespace DocumentTree;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::IntegrationUI::AssetDropState;
using filament::math::double3;
using filament::math::mat4;
namespace AssetAction = Tulm::Studio::IntegrationUI::AssetAction;
namespace SceneBackdrop = Tulm::Studio::IntegrationUI::SceneBackdrop;
namespace fs = std::filesystem;

namespace {

const fs::path kModels = "/usr/share/assimp/models";
constexpr double kElevation = 2.0;

class AssetDrop : public TreeFixture {
protected:
    AssetDrop() {
        views = makeFourViews(project->context, 800, 600, kElevation);
        aim(true);
        stage = addStage(nullptr, "floor");
        shapes = addLayer(stage, LayerType::Shape, "shapes");
        objects = addLayer(stage, LayerType::Object, "objects");
        frame();
        project->selection().setCurrentStage(stage);
        GlobalContext* global = GlobalContext::Instance();
        global->SetProject(project);
        global->mainScreen = views[0];
        global->interactionMode = 0;
        asset = AssetAction::AddAsset(project, (kModels / "OBJ/box.obj").string(), 0);
        frame();
    }
    ~AssetDrop() override {
        Tulm::Studio::IntegrationUI::CommandContext::Instance().manager.clear();
        GlobalContext* global = GlobalContext::Instance();
        global->interactionMode = 0;
        global->mainScreen = nullptr;
        global->SetProject(nullptr);
        project->context->destroy(views[0]);
    }
    // Every view's camera at (3, 50, 7), looking straight down, or level along -z.
    void aim(bool down) {
        for (Tulm::Screen* view : views) {
            const mat4 pose = down ? mat4::translation(double3{3.0, 50.0, 7.0}) *
                                         mat4::rotation(-std::numbers::pi / 2.0, double3{1, 0, 0})
                                   : mat4::translation(double3{3.0, kElevation, 7.0});
            view->getCameraManipulator()->setModelMatrix(pose);
        }
    }
    void pointerIn(int index) {
        for (size_t i = 0; i < views.size(); ++i) {
            auto* handler = static_cast<Tulm::InputHandler*>(views[i]);
            handler->flags = int(i) == index ? handler->flags | Tulm::Screen::POINTER_INSIDE
                                             : handler->flags & ~Tulm::Screen::POINTER_INSIDE;
        }
    }
    // Drags the asset from its cell in a small window to the display's centre and lets it go there; with `cancel`
    // it is let go over the bottom tool row instead, outside the scene. The pointer moves there in `steps` frames.
    // Answers the items the layers hold afterwards.
    size_t dragToCentre(bool cancel = false, int steps = 8) {
        HeadlessUI ui;
        GlobalContext* global = GlobalContext::Instance();
        global->leftMaxWidth = 360.0f;
        global->rightMaxWidth = 360.0f;
        global->downMaxHeight = 240.0f;
        ui.frame([global] { global->dockLayout->render([] {}); });
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(200, 100));
            ImGui::Begin("assets");
            ImGui::Button("box", ImVec2(100, 30));
            if (ImGui::BeginDragDropSource()) {
                Asset* dragged = asset;
                ImGui::SetDragDropPayload("asset.deploy", &dragged, sizeof(dragged));
                ImGui::EndDragDropSource();
            }
            ImGui::End();
            SceneBackdrop::render(state);
            if (ImGui::GetDragDropPayload()) {
                sawTarget |= state.view != nullptr;
            }
        };
        ui.drag(ImVec2(30, 40), cancel ? ImVec2(20, 590) : ImVec2(400, 300), steps, draw);
        ui.frame(draw);
        frame();
        return shapes->items.size() + objects->items.size();
    }

    std::array<Tulm::Screen*, 4> views{};
    Stage* stage = nullptr;
    Layer* shapes = nullptr;
    Layer* objects = nullptr;
    Asset* asset = nullptr;
    AssetDropState state;
    bool sawTarget = false;
};

// However few frames the drag spans: a quick drag over a slow editor is seen in one frame over the scene, and let
// go in the next.
TEST_F(AssetDrop, ModelLandsAtTheGroundHitSelectedAlone) {
    if (!fs::exists(kModels)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    ASSERT_NE(asset, nullptr);
    ASSERT_EQ(stage->findLayerForKind(Asset::Model), objects);
    size_t placed = 0;
    for (int steps : {8, 1}) {
    SCOPED_TRACE(steps);
    project->selection().SelectOnly(asset);
    pointerIn(0);
    sawTarget = false;
    ASSERT_EQ(dragToCentre(false, steps), ++placed);
    EXPECT_TRUE(sawTarget);
    ASSERT_EQ(objects->items.size(), placed);
    Item* item = objects->items.back();
    EXPECT_NE(dynamic_cast<ModelItem*>(item), nullptr);
    const double3 at = item->getTransform()[3].xyz;
    EXPECT_NEAR(at.x, 3.0, 1e-6);
    EXPECT_NEAR(at.y, kElevation, 1e-6);
    EXPECT_NEAR(at.z, 7.0, 1e-6);
    const auto& selected = project->selection().selected();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(*selected.begin(), item);
    // The state does not outlive the drag.
    EXPECT_EQ(state.view, nullptr);
    EXPECT_EQ(state.layer, nullptr);
    }
}

TEST_F(AssetDrop, DropsThatChangeNothing) {
    if (!fs::exists(kModels)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    ASSERT_NE(asset, nullptr);
    const struct {
        const char* name;
        int view;
        bool level;
        int tool;
        bool cancel;
    } cases[] = {
        {"ray parallel to the ground", 0, true, 0, false},
        {"third view", 2, false, 0, false},
        {"fourth view", 3, false, 0, false},
        {"a drawing tool", 0, false, 1, false},
        {"a cancelled drag", 0, false, 0, true},
    };
    for (const auto& c : cases) {
        aim(!c.level);
        pointerIn(c.view);
        GlobalContext::Instance()->interactionMode = c.tool;
        sawTarget = false;
        EXPECT_EQ(dragToCentre(c.cancel), 0u) << c.name;
        EXPECT_FALSE(sawTarget) << c.name;
        EXPECT_EQ(state.view, nullptr) << c.name;
    }
}

// A raised stage stands at its elevation: whatever the kind, a dropped item's own height is taken from that floor,
// and it sits where the pointer met the ground, not as high again above it.
TEST_F(AssetDrop, ItemsDroppedOnARaisedStageSitOnItsFloor) {
    Tulm::Studio::RegisterAtProgramLoad();
    constexpr float kRaised = 5.0f;
    stage->setElevation(kRaised);
    frame();
    ScratchFolder folder;
    const auto media = [&](const std::string& name) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << "bytes";
        auto* made = project->create<Asset>(name);
        made->setFilePath(path, true);
        made->assetType = Asset::typeForPath(path);
        project->assets.push_back(made);
        return made;
    };
    const struct {
        const char* name;
        Asset* asset;
    } cases[] = {
        {"model", fs::exists(kModels) ? asset : nullptr},
        {"audio", media("song.mp3")},
        {"video", media("clip.mp4")},
    };
    for (const auto& c : cases) {
        if (!c.asset) {
            continue;
        }
        state.layer = objects;
        state.position = double3{3.0, kRaised, 7.0};
        Item* item = SceneBackdrop::deploy(state, c.asset);
        ASSERT_NE(item, nullptr) << c.name;
        frame();
        const double3 local = item->getTransform()[3].xyz;
        const double3 world = item->getWorldTransform()[3].xyz;
        EXPECT_NEAR(local.y, 0.0, 1e-6) << c.name;
        EXPECT_NEAR(world.x, 3.0, 1e-6) << c.name;
        EXPECT_NEAR(world.y, kRaised, 1e-6) << c.name;
        EXPECT_NEAR(world.z, 7.0, 1e-6) << c.name;
    }
}

TEST_F(AssetDrop, SceneRectIsTheDockLayersCentre) {
    HeadlessUI ui;
    GlobalContext* global = GlobalContext::Instance();
    ASSERT_TRUE(global->dockLayout);
    global->leftMaxWidth = 360.0f;
    global->rightMaxWidth = 360.0f;
    global->downMaxHeight = 240.0f;
    ui.frame([&] {
        global->dockLayout->render([] {});
        const auto centre = global->dockLayout->region(Tulm::Studio::DockLayout::CENTER);
        const auto rect = Tulm::Studio::IntegrationUI::GetSceneRect();
        EXPECT_EQ(rect.x, centre.x0);
        EXPECT_EQ(rect.y, centre.y0);
        EXPECT_EQ(rect.width, centre.width());
        EXPECT_EQ(rect.height, centre.height());
        EXPECT_GT(rect.width, 0.0f);
        EXPECT_LT(rect.width, 800.0f);
    });
}

} // namespace
