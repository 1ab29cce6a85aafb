// The stage appendix on the engine's no-op back end: a GLB of Debian's assimp-testmodels as the map and a KTX
// environment made by cmgen as the light are built, follow the current stage and go when their references go;
// a file that does not load is marked and shows nothing; a stage without a path finder of its own uses the
// project's.
#include "studio/ar/AppendixARStage.h"

#include "ARFixture.h"
#include "Tulm/Resource/TextureFixtures.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/PathFinderConfigAR.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/IBL.h"
#include "Tulm/Resource/Resource.h"
#include "Tulm/Runtime/ApplicationConfigProvider.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ARTest;

namespace {

constexpr const char* kMap = "/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";

class AppendixARStageTest : public ProjectFixture {
protected:
    AppendixARStageTest() {
        Tulm::ApplicationConfigProvider loaders;
        loaders.addResourceLoader("GLTF", project->context);
        loaders.addResourceLoader("KTX", project->context);
        screen = new Tulm::Screen(project->context);
        project->scene = screen->getScene();
        first = addStage(nullptr, "first");
        second = addStage(nullptr, "second");
        firstAR = appendixOf(first);
        secondAR = appendixOf(second);
    }
    ~AppendixARStageTest() override {
        // The project's objects go before the screen whose scene they light.
        Tulm::Context* context = project->context;
        Project::dispose(project);
        project = nullptr;
        context->destroy(screen);
    }
    static AppendixARStage* appendixOf(Stage* stage) {
        return static_cast<AppendixARStage*>(stage->appendix(typeid(AppendixARStage)));
    }
    void makeCurrent(Stage* stage) { project->selection().setCurrentStage(stage); }

    Tulm::Screen* screen = nullptr;
    Stage* first = nullptr;
    Stage* second = nullptr;
    AppendixARStage* firstAR = nullptr;
    AppendixARStage* secondAR = nullptr;
};

} // namespace

TEST_F(AppendixARStageTest, TheMapModelFollowsItsReferenceAndTheCurrentStage) {
    if (!std::filesystem::is_regular_file(kMap)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    Asset* model = addAssetAt(kMap);
    makeCurrent(first);
    firstAR->map.set(model);
    frame();
    ASSERT_NE(firstAR->mapNode(), nullptr);
    ASSERT_NE(model->resource(), nullptr);
    EXPECT_EQ(firstAR->mapNode()->getParent(), first->getNode());
    EXPECT_EQ(firstAR->mapNode()->visibilityMask >> 24, 2u) << "shown with the Object layers";
    EXPECT_TRUE(firstAR->mapNode()->isActive());
    EXPECT_EQ(firstAR->pendingFlags & AppendixARStage::ShowMapChanged, 0u);

    // Hidden and shown again; the node stays.
    Tulm::Node* built = firstAR->mapNode();
    firstAR->setShowMap(false);
    frame();
    EXPECT_FALSE(built->isActive());
    firstAR->setShowMap(true);
    frame();
    EXPECT_TRUE(built->isActive());
    EXPECT_EQ(firstAR->mapNode(), built);

    // The same model as the second stage's map: one load, two instances; only the current stage's hangs in the tree.
    Tulm::Resource* loaded = model->resource();
    secondAR->map.set(model);
    frame();
    ASSERT_NE(secondAR->mapNode(), nullptr);
    EXPECT_EQ(model->resource(), loaded);
    EXPECT_EQ(secondAR->mapNode()->getParent(), nullptr);
    makeCurrent(second);
    frame();
    EXPECT_EQ(firstAR->mapNode()->getParent(), nullptr);
    EXPECT_EQ(secondAR->mapNode()->getParent(), second->getNode());

    // The asset removed (an undoable removal), then restored: the node goes and comes back.
    model->setRemoved(true);
    frame();
    EXPECT_EQ(secondAR->mapNode(), nullptr);
    EXPECT_EQ(firstAR->mapNode(), nullptr);
    model->setRemoved(false);
    frame();
    EXPECT_NE(secondAR->mapNode(), nullptr);
    // The reference cleared.
    secondAR->map.set(nullptr);
    frame();
    EXPECT_EQ(secondAR->mapNode(), nullptr);
}

TEST_F(AppendixARStageTest, TheStageLightIsTheScenesOnlyOnItsStage) {
    const std::string deploy = texfix::cmgenEnvironment(folder.path().string());
    if (deploy.empty()) {
        GTEST_SKIP() << "cmgen is not installed";
    }
    // The scene's own environment, which a stage without a light leaves or gives back.
    Tulm::IBL* own = Tulm::IBL::create(project->context, deploy + "/env_ibl.ktx");
    ASSERT_NE(own, nullptr);
    project->scene->setIBL(own);
    Asset* environment = addAssetAt(deploy + "/env_ibl.ktx");
    makeCurrent(first);
    frame();
    EXPECT_EQ(project->scene->getIBL(), own);
    firstAR->ibl.set(environment);
    frame();
    ASSERT_NE(firstAR->stageLight(), nullptr);
    EXPECT_EQ(project->scene->getIBL(), firstAR->stageLight());
    EXPECT_NE(firstAR->stageLight()->flags & Tulm::IBL::SHARED_RESOURCE, 0u) << "the asset keeps the texture";
    makeCurrent(second);
    frame();
    EXPECT_EQ(project->scene->getIBL(), own);
    makeCurrent(first);
    frame();
    EXPECT_EQ(project->scene->getIBL(), firstAR->stageLight());
    // The reference cleared: the light goes and the scene's own comes back.
    firstAR->ibl.set(nullptr);
    frame();
    EXPECT_EQ(firstAR->stageLight(), nullptr);
    EXPECT_EQ(project->scene->getIBL(), own);
    EXPECT_NE(environment->resource(), nullptr);
    project->scene->setIBL(nullptr);
    own->destroy();
}

TEST_F(AppendixARStageTest, AFileThatDoesNotLoadIsMarkedAndShowsNothing) {
    makeCurrent(first);
    Asset* broken = addAsset("broken.glb", "glTF? not really");
    Asset* notLight = addAsset("broken.ktx", "KTX? no");
    firstAR->map.set(broken);
    firstAR->ibl.set(notLight);
    frame();
    EXPECT_EQ(firstAR->mapNode(), nullptr);
    EXPECT_EQ(firstAR->stageLight(), nullptr);
    EXPECT_NE(broken->state & Asset::LoadFailed, 0u);
    EXPECT_NE(notLight->state & Asset::LoadFailed, 0u);
    EXPECT_FALSE(AppendixARStage::isAssetUsable(broken));
    // Not tried again while the reference stays.
    AppendixARStage::setAssetLoadFailed(broken, false);
    EXPECT_TRUE(AppendixARStage::isAssetUsable(broken));
    frame();
    EXPECT_EQ(broken->state & Asset::LoadFailed, 0u);
    EXPECT_FALSE(AppendixARStage::isAssetUsable(nullptr));
}

TEST_F(AppendixARStageTest, AStageWithoutItsOwnPathFinderUsesTheProjects) {
    EXPECT_EQ(AppendixARStage::effectivePathFinderConfig(nullptr), nullptr);
    EXPECT_EQ(AppendixARStage::effectivePathFinderConfig(first), nullptr) << "a project without one";
    auto* global = static_cast<AppendixARProject*>(project->appendix(typeid(AppendixARProject)));
    auto* projectWide = project->create<PathFinderConfigAR>("project");
    auto* own = project->create<PathFinderConfigAR>("own");
    global->pathFinderConfig = projectWide;
    EXPECT_EQ(AppendixARStage::effectivePathFinderConfig(first), projectWide);
    firstAR->pathFinderConfig.set(own);
    EXPECT_EQ(AppendixARStage::effectivePathFinderConfig(first), own);
    EXPECT_EQ(AppendixARStage::effectivePathFinderConfig(second), projectWide);
    // The stage's own configuration deleted (undoably): the project's again.
    own->setRemoved(true);
    EXPECT_EQ(AppendixARStage::effectivePathFinderConfig(first), projectWide);
    makeCurrent(second);
    EXPECT_TRUE(secondAR->isCurrentStage());
    EXPECT_FALSE(firstAR->isCurrentStage());
}
