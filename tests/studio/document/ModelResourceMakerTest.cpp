// Model items over the engine's real models: a GLB of Debian's assimp-testmodels loaded once into its asset, each
// item showing its own instance under its node, the project's tree hung under the root of its scene.
#include "studio/document/ModelResourceMaker.h"

#include "DocumentTreeObjects.h"
#include "studio/document/Asset.h"
#include "studio/document/ModelItem.h"

#include "Tulm/Resource/LoaderGLTF.h"
#include "Tulm/Resource/Model.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/Scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace DocumentTree;

namespace {

constexpr const char* kBox = "/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";

// Climbs the parent chain, starting with the node itself, so a node counts as below itself. A null
// node gives false.
bool below(const Tulm::Node* node, const Tulm::Node* ancestor) {
    for (; node; node = node->getParent()) {
        if (node == ancestor) {
            return true;
        }
    }
    return false;
}

// Puts a real scene and the real maker behind the project for one test, and takes them away again
// before either is destroyed.
class ModelResourceMakerTest : public TreeFixture {
protected:
    ModelResourceMakerTest() {
        Tulm::ResourceManager* resources = project->context->getResourceManager();
        // The fixture is built anew for each test, while the context may already have a loader
        // from an earlier one, so it is added only when "glb" has none.
        if (!resources->findLoader("glb")) {
            resources->addLoader(std::make_unique<Tulm::LoaderGLTF>(project->context), {"gltf", "glb"});
        }
        // The installed pointer refers to a member of this fixture, so it has to be withdrawn
        // before the fixture goes.
        ModelNodeMaker::install(&maker);
        scene = std::make_unique<Tulm::Scene>(project->context, nullptr);
        project->scene = scene.get();
        layer = addLayer(addStage(), LayerType::Object);
    }
    // This body runs before the members are destroyed. The maker is uninstalled, the project's
    // tree is taken out of the scene and the scene pointer is cleared while maker and scene still
    // exist; otherwise the base fixture's teardown would be left with dangling pointers.
    ~ModelResourceMakerTest() override {
        ModelNodeMaker::install(nullptr);
        project->root->getNode()->setParent(nullptr);
        project->scene = nullptr;
    }
    // Only assigns the asset. The tests look for the model after the next frame().
    ModelItem* show(Asset* asset) {
        auto* item = addItem<ModelItem>(layer);
        item->asset.set(asset);
        return item;
    }

    ModelResourceMaker maker;
    std::unique_ptr<Tulm::Scene> scene;
    Layer* layer = nullptr;
};

TEST_F(ModelResourceMakerTest, EveryItemShowsItsOwnInstanceOfTheLoadedModel) {
    if (!std::filesystem::is_regular_file(kBox)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    auto* asset = project->create<Asset>("BoxTextured.glb");
    asset->assetType = Asset::Model;
    asset->setFilePath(kBox, true);
    project->assets.push_back(asset);
    ModelItem* first = show(asset);
    ModelItem* second = show(asset);
    // One frame is enough for the asset to load and for both items to get their models.
    frame();

    EXPECT_TRUE(below(first->getNode(), scene->getRoot())) << "the tree hangs under the scene it was made for";
    ASSERT_NE(asset->resource(), nullptr);
    for (ModelItem* item : {first, second}) {
        auto* model = dynamic_cast<Tulm::Model*>(item->model);
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(below(model, item->getNode()));
        ASSERT_NE(model->getResource(), nullptr);
        EXPECT_TRUE(model->getResource()->isInstanceOf(asset->resource())) << "an instance, not the asset's own";
        EXPECT_TRUE(maker.shows(*model, *asset->resource()));
        EXPECT_GT(model->getResource()->renderableCount(), 0u);
        const Box bounds = item->contentBounds();
        EXPECT_FALSE(bounds.isEmpty()) << "the box model has a box";
    }
    EXPECT_NE(first->model, second->model);
    // Different nodes are not enough: the instances behind them must differ too, or the two items
    // would share one.
    EXPECT_NE(dynamic_cast<Tulm::Model*>(first->model)->getResource(),
              dynamic_cast<Tulm::Model*>(second->model)->getResource());

    // The next frames keep the models: each still shows the asset's resource.
    Tulm::Node* kept = first->model;
    // Setting the asset the item already has must not replace its model, so the node address is
    // compared.
    first->asset.set(asset);
    frame();
    EXPECT_EQ(first->model, kept);
}

TEST_F(ModelResourceMakerTest, OnlyModelsAreInstanced) {
    Tulm::Resource picture; // a resource of no type: not a model
    EXPECT_EQ(maker.instantiate(*project->context, picture), nullptr);
    Tulm::Node plain(project->context);
    EXPECT_FALSE(maker.shows(plain, picture)) << "a node that is no model shows nothing";
}

} // namespace
