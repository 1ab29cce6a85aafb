// The stage's layer finders around the current layer, the scratch lists they fill, and the type masks and asset
// types they are asked with.
#include "studio/document/Stage.h"

#include "DocumentTreeObjects.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ModelItem.h"
#include "studio/document/POIItem.h"
#include "studio/document/Selection.h"
#include "studio/document/TypeMasks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace DocumentTree;

namespace {

class LayerFinders : public TreeFixture {
public:
    // Layers named by their index, of the given types, in a new current stage.
    Stage* stageWith(const std::vector<int32_t>& types) {
        Stage* stage = addStage(nullptr, "S");
        for (size_t i = 0; i < types.size(); ++i) {
            addLayer(stage, types[i], std::to_string(i));
        }
        frame();
        project->selection().setCurrentStage(stage);
        return stage;
    }
    void setCurrent(Stage* stage, int index) {
        project->selection().setCurrentLayer(index < 0 ? nullptr : stage->layers[size_t(index)]);
    }
    static std::string nameOf(const Layer* layer) { return layer ? layer->name : "null"; }
};

TEST_F(LayerFinders, NearestPrefersTheCurrentLayerThenTheClosestOrderAndTheEarlierOnATie) {
    // Orders 0 to 4: the current layer (3, Object) does not take geometry; 2 and 4 (Shape) do, 1 is Route.
    Stage* stage =
        stageWith({LayerType::Route, LayerType::Route, LayerType::Shape, LayerType::Object, LayerType::Shape});
    setCurrent(stage, 3);
    EXPECT_EQ(nameOf(stage->findLayerFor(ItemType::Geometry)), "2");
    EXPECT_EQ(nameOf(stage->findLayerFor(ItemType::Model)), "3");
    EXPECT_EQ(nameOf(stage->findLayerFor(ItemType::GraphNode)), "1");
    EXPECT_EQ(nameOf(stage->findLayerFor(ItemType::Annotation)), "null");
    // Asset types: a model asset goes to the current Object layer, a point cloud nowhere here.
    EXPECT_EQ(nameOf(stage->findLayerForKind(Asset::Model)), "3");
    EXPECT_EQ(nameOf(stage->findLayerForKind(Asset::PointCloud)), "null");
    // A null item is taken by every layer, so the current one answers.
    EXPECT_EQ(nameOf(stage->findLayerForItem(nullptr)), "3");
    // Without a current layer the pivot is order 0.
    setCurrent(stage, -1);
    EXPECT_EQ(nameOf(stage->findLayerFor(ItemType::Geometry)), "2");
    EXPECT_EQ(nameOf(stage->findLayerForItem(nullptr)), "0");
    // The type filter narrows the candidates but not the current layer's own answer.
    setCurrent(stage, 3);
    project->selection().typeFilter = ItemType::GraphNode;
    EXPECT_EQ(nameOf(stage->findLayerFor(ItemType::Geometry)), "null");
    EXPECT_EQ(nameOf(stage->findLayerFor(ItemType::Model)), "3");
}

TEST_F(LayerFinders, NextAndPreviousWithAndWithoutWrap) {
    // 0 Shape, 1 Object, 2 Shape, 3 Object, 4 Shape: geometry is taken at 0, 2 and 4.
    Stage* stage =
        stageWith({LayerType::Shape, LayerType::Object, LayerType::Shape, LayerType::Object, LayerType::Shape});
    struct Case {
        int current;
        bool wrap;
        const char* next;
        const char* previous;
    };
    const Case cases[] = {
        {1, false, "2", "0"},    {2, false, "4", "0"}, {4, false, "null", "2"}, {4, true, "0", "2"},
        {0, false, "2", "null"}, {0, true, "2", "4"},  {-1, false, "0", "4"},   {-1, true, "0", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "current " << c.current << " wrap " << c.wrap);
        setCurrent(stage, c.current);
        EXPECT_EQ(nameOf(stage->nextLayerFor(ItemType::Geometry, c.wrap)), c.next);
        EXPECT_EQ(nameOf(stage->previousLayerFor(ItemType::Geometry, c.wrap)), c.previous);
    }
    // With wrap and the current layer the only one that qualifies, the search comes round to it.
    Stage* single = stageWith({LayerType::Object, LayerType::Shape, LayerType::Object});
    setCurrent(single, 1);
    EXPECT_EQ(nameOf(single->nextLayerFor(ItemType::Geometry, true)), "1");
    EXPECT_EQ(nameOf(single->previousLayerFor(ItemType::Geometry, true)), "1");
    EXPECT_EQ(nameOf(single->nextLayerFor(ItemType::Geometry, false)), "null");
}

TEST_F(LayerFinders, SwitchMakesTheFoundLayerCurrentAndMayClearTheSelection) {
    Stage* stage = stageWith({LayerType::Shape, LayerType::Object, LayerType::Shape});
    setCurrent(stage, 0);
    Item* item = addItem<FakeModel>(stage->layers[1], "m");
    project->selection().SelectOnly(item);
    EXPECT_EQ(nameOf(stage->switchToNextLayerFor(ItemType::Geometry, false)), "2");
    EXPECT_EQ(project->selection().currentLayer(), stage->layers[2]);
    EXPECT_EQ(project->selection().selected().size(), 1u);
    // Switching always wraps: from the last geometry layer back to the first.
    EXPECT_EQ(nameOf(stage->switchToNextLayerFor(ItemType::Geometry, true)), "0");
    EXPECT_TRUE(project->selection().selected().empty());
    EXPECT_EQ(nameOf(stage->switchToPreviousLayerForKind(Asset::Model, false)), "1");
    EXPECT_EQ(nameOf(stage->switchLayerForItem(item, false)), "1");
    // Nothing found: the current layer stays.
    EXPECT_EQ(nameOf(stage->switchLayerForKind(Asset::StreetView, false)), "null");
    EXPECT_EQ(project->selection().currentLayer(), stage->layers[1]);
}

TEST_F(LayerFinders, CollectAndTheScratchRingOfSixteenLists) {
    Stage* stage = stageWith({LayerType::Shape, LayerType::General, LayerType::Object, LayerType::Shape});
    std::vector<Layer*> room(stage->layers.size());
    size_t count = 99;
    stage->collectLayersFor(ItemType::Geometry, room.data(), count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(nameOf(room[0]) + nameOf(room[1]) + nameOf(room[2]), "013");
    stage->collectLayersForKind(Asset::Model, room.data(), count);
    EXPECT_EQ(count, 2u);
    stage->collectLayersForItem(nullptr, room.data(), count);
    EXPECT_EQ(count, 4u);

    std::vector<const std::vector<Layer*>*> lists;
    for (int i = 0; i < 16; ++i) {
        lists.push_back(&stage->AcceptingLayers(ItemType::Geometry));
    }
    EXPECT_EQ(std::set<const std::vector<Layer*>*>(lists.begin(), lists.end()).size(), 16u);
    // The 17th call hands out the first list again, emptied and refilled with its own answer.
    const std::vector<Layer*>& again = stage->AcceptingLayersForKind(Asset::Model);
    EXPECT_EQ(&again, lists[0]);
    EXPECT_EQ(again, (std::vector<Layer*>{stage->layers[1], stage->layers[2]}));
    EXPECT_EQ(stage->AcceptingLayersForItem(nullptr).size(), 4u);
}

TEST(AssetType, ExtensionsAreReadNormalisedAndLowerCase) {
    struct Case {
        const char* path;
        int32_t type;
    };
    const Case cases[] = {
        {"Model.GLB", Asset::Model},     {"model.glb", Asset::Model},       {"scan.h5", Asset::PointCloud},
        {"map.h5shp", Asset::VectorMap}, {"clip.mov", Asset::Unknown},      {"street.SV", Asset::StreetView},
        {"sky.ktx", Asset::IBL},         {"town.sqlite", Asset::VectorMap}, {"tune.mp3", Asset::Audio},
        {"noextension", Asset::Unknown}, {"dir.glb/file", Asset::Unknown},  {"terrain.hfb", Asset::HeightField},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Asset::typeForPath(c.path), c.type) << c.path;
    }
    // The table keeps its order: models first, height fields last, every extension once.
    const auto& table = Asset::extensionTable();
    ASSERT_EQ(table.size(), 20u);
    EXPECT_EQ(table.begin()->first, "glb");
    EXPECT_EQ((table.end() - 1)->first, "hfb");
    EXPECT_EQ(Asset::typeFromExtension("GLB"), Asset::Unknown);
}

TEST_F(LayerFinders, TypeMasksNameOneClassOnly) {
    const Stage* stage = stageWith({LayerType::General});
    Layer* layer = stage->layers[0];
    auto* geometry = addItem<GeometryItem>(layer, "g");
    auto* poi = addItem<POIItem>(layer, "p");
    Selection& selection = project->selection();
    selection.SelectOnly(geometry);
    const uint32_t geometryMask = selection.typeBits();
    EXPECT_TRUE(IsTypeMaskOf(geometryMask, "GeometryItem"));
    EXPECT_FALSE(IsTypeMaskOf(geometryMask, "POIItem"));
    EXPECT_FALSE(IsTypeMaskOf(geometryMask, "NoSuchItem"));
    EXPECT_FALSE(IsTypeMaskOf(0, "NoSuchItem"));
    selection.mixedSelectionAllowed = true;
    selection.Add(poi);
    EXPECT_FALSE(IsTypeMaskOf(selection.typeBits(), "GeometryItem"));
    EXPECT_EQ(selection.typeBits() & ~PlannableTypeMask(), 0u);
    EXPECT_EQ(PlannableTypeMask() & ~DocumentTypeMask(), 0u);
    EXPECT_NE(DocumentTypeMask() & TypeFactoryRegistry::instance().typeBitByName("Stage"), 0u);
    EXPECT_EQ(PlannableTypeMask() & TypeFactoryRegistry::instance().typeBitByName("ModelItem"), 0u);
}

} // namespace
