// The selection rules, the current stage and layer, and the per-frame change flags.
#include "studio/document/Selection.h"

#include "DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace DocumentTree;

namespace Document = Tulm::Studio::IntegrationUI;

namespace {

class SelectionTree : public TreeFixture {
protected:
    SelectionTree() {
        stage = addStage();
        layer = addLayer(stage);
        objects = {addItem<FakePOI>(layer, "poi"), addItem<FakePOI>(layer, "poi2"),
                   addItem<FakeGeometry>(layer, "geometry"), addItem<FakePOI>(layer, "removed")};
        objects[3]->setRemoved(true);
        frame();
    }

    Document::Selection& selection() { return project->selection(); }

    Stage* stage;
    Layer* layer;
    std::vector<Identifiable*> objects; // poi, poi2, geometry, a removed poi
};

using Selection = SelectionTree;

TEST_F(Selection, RulesForOneClassOrMixed) {
    enum Op { Add, Toggle, Assign, Remove, SelectOnly };
    struct Step {
        Op op;
        std::vector<int> targets;
    };
    struct Case {
        const char* name;
        bool mixed;
        std::vector<Step> steps;
        std::vector<int> selected;
        int lastChanged; // -1: none
    };
    const Case cases[] = {
        {"add of a second class is refused", false, {{Add, {0}}, {Add, {2}}}, {0}, 0},
        {"add of the same class joins", false, {{Add, {0}}, {Add, {1}}}, {0, 1}, 1},
        {"add with mixed selection allowed joins", true, {{Add, {0}}, {Add, {2}}}, {0, 2}, 2},
        {"toggle of a second class replaces", false, {{Add, {0}}, {Toggle, {2}}}, {2}, 2},
        {"toggle of a selected object drops it", false, {{Add, {0}}, {Add, {1}}, {Toggle, {0}}}, {1}, 0},
        {"assign takes both classes", false, {{Assign, {0, 2}}}, {0, 2}, 2},
        // Assign tests no liveness; the removed object is selected, but cannot stay the last change.
        {"assign takes a removed object too", false, {{Assign, {1, 3}}}, {1, 3}, -1},
        {"remove marks the last change", false, {{Add, {0}}, {Add, {1}}, {Remove, {0}}}, {1}, 0},
        {"remove of an unselected object does nothing", false, {{Add, {0}}, {Remove, {1}}}, {0}, 0},
        {"select only replaces everything", false, {{Assign, {0, 2}}, {SelectOnly, {1}}}, {1}, 1},
        {"a removed object is not added", false, {{Add, {3}}}, {}, -1},
        {"a removed object is not toggled", false, {{Add, {0}}, {Toggle, {3}}}, {0}, 0},
    };
    for (const Case& c : cases) {
        Document::Selection& s = selection();
        s.Clear();
        s.mixedSelectionAllowed = c.mixed;
        for (const Step& step : c.steps) {
            std::vector<Identifiable*> targets;
            for (int i : step.targets) {
                targets.push_back(objects[i]);
            }
            switch (step.op) {
            case Add:
                s.Add(targets[0]);
                break;
            case Toggle:
                s.Toggle(targets[0]);
                break;
            case Assign:
                s.Assign(targets);
                break;
            case Remove:
                s.Remove(targets[0]);
                break;
            case SelectOnly:
                s.SelectOnly(targets[0]);
                break;
            }
        }
        s.mixedSelectionAllowed = false;
        std::vector<Identifiable*> expected;
        for (int i : c.selected) {
            expected.push_back(objects[i]);
        }
        EXPECT_EQ(s.list(), expected) << c.name;
        for (Identifiable* object : objects) {
            const bool chosen = std::find(expected.begin(), expected.end(), object) != expected.end();
            EXPECT_EQ((object->state & Statable::Selected) != 0, chosen) << c.name << ": " << object->name;
        }
        EXPECT_EQ(s.lastChanged(), c.lastChanged >= 0 ? objects[c.lastChanged] : nullptr) << c.name;
    }
}

TEST_F(Selection, RefreshCombinesTypeBitsAndHashesTheIds) {
    Document::Selection& s = selection();
    s.mixedSelectionAllowed = true;
    s.Assign({objects[0], objects[2]});
    const uint32_t poiBit = objects[0]->typeFactory()->typeBit();
    const uint32_t geometryBit = objects[2]->typeFactory()->typeBit();
    EXPECT_EQ(s.typeBits(), poiBit | geometryBit);
    uint32_t h = 2;
    for (Identifiable* o : {objects[0], objects[2]}) {
        h ^= uint32_t(o->id) + 0x9E3779B9u + (h << 6) + uint32_t(int32_t(h) >> 2);
    }
    EXPECT_EQ(s.hash(), h);
    // The selection order is part of the hash.
    s.Assign({objects[2], objects[0]});
    EXPECT_NE(s.hash(), h);
}

TEST_F(Selection, PruneDropsRemovedObjectsAndDeselectsThem) {
    Document::Selection& s = selection();
    s.Add(objects[0]);
    s.Add(objects[1]);
    objects[0]->setRemoved(true);
    s.Update();
    EXPECT_EQ(s.list(), (std::vector<Identifiable*>{objects[1]}));
    EXPECT_EQ(objects[0]->state & Statable::Selected, 0u);
}

TEST_F(Selection, DefaultLayerOfAStage) {
    Stage* plain = addStage();
    for (int i = 0; i < 4; ++i) {
        addLayer(plain, LayerType::Shape);
    }
    EXPECT_EQ(plain->defaultLayer(), plain->layers[2]); // no Object layer: the middle one

    Stage* withObject = addStage();
    addLayer(withObject, LayerType::Shape);
    Layer* objectLayer = addLayer(withObject, LayerType::Object);
    addLayer(withObject, LayerType::Object);
    EXPECT_EQ(withObject->defaultLayer(), objectLayer);

    // Once the user picked a layer of the stage, the stage remembers it, while it stays alive there.
    // The stage that is current when the selection refreshes is the one that remembers: the layer's stage
    // becomes current in the frame, and the next refresh records it there. The stage that was current at the
    // click does not take a layer of another stage.
    frame();
    selection().SelectOnly(withObject->layers[0]);
    frame();
    selection().Refresh();
    selection().Clear();
    EXPECT_EQ(stage->defaultLayer(), layer);
    EXPECT_EQ(withObject->defaultLayer(), withObject->layers[0]);
    withObject->layers[0]->setRemoved(true);
    EXPECT_EQ(withObject->defaultLayer(), objectLayer);
    EXPECT_EQ(addStage()->defaultLayer(), nullptr);
}

TEST_F(Selection, CurrentStageAndLayerFollowTheFirstSelectedObject) {
    Stage* second = addStage();
    Layer* secondLayer = addLayer(second);
    auto* far = addItem<FakePOI>(secondLayer);
    frame();
    Document::Selection& s = selection();

    s.SelectOnly(secondLayer);
    s.Update();
    EXPECT_EQ(s.currentStage(), second);
    EXPECT_EQ(s.currentLayer(), secondLayer);
    EXPECT_EQ(s.currentStageIndex(), 1);
    EXPECT_EQ(s.currentStageGroup(), project->root);

    // A stage group leaves the current stage at its stored index.
    s.SelectOnly(project->root);
    s.Update();
    EXPECT_EQ(s.currentStage(), second);

    // A stage keeps the current layer when it is one of its own, else takes its default layer.
    s.SelectOnly(stage);
    s.Update();
    EXPECT_EQ(s.currentStage(), stage);
    EXPECT_EQ(s.currentLayer(), layer);

    s.SelectOnly(far);
    s.Update();
    EXPECT_EQ(s.currentLayer(), secondLayer);
    EXPECT_EQ(s.currentStage(), second);

    // A removed current stage gives way to the stage at the stored index.
    s.Clear();
    second->setRemoved(true);
    s.Update();
    EXPECT_EQ(s.currentStage(), second); // index 1 still names it: the flat list keeps removed stages
    EXPECT_EQ(s.currentStageIndex(), 1);
}

TEST_F(Selection, UpdateMovesTheRevealBitAndRaisesTheChangeFlags) {
    Stage* second = addStage();
    Layer* secondLayer = addLayer(second);
    auto* far = addItem<FakePOI>(secondLayer);
    Document::Selection& s = selection();
    s.SelectOnly(objects[0]);
    frame();
    frame();
    EXPECT_FALSE(s.stageChanged());
    EXPECT_FALSE(s.selectionChanged());
    ASSERT_EQ(s.currentStage(), stage);
    EXPECT_TRUE(stage->state & Statable::Reveal);
    EXPECT_TRUE(layer->state & Statable::Reveal);

    s.SelectOnly(far);
    s.Update();
    EXPECT_TRUE(s.stageChanged());
    EXPECT_TRUE(s.layerChanged());
    EXPECT_TRUE(s.selectionChanged());
    EXPECT_FALSE(stage->state & Statable::Reveal);
    EXPECT_FALSE(layer->state & Statable::Reveal);
    EXPECT_TRUE(second->state & Statable::Reveal);
    EXPECT_TRUE(secondLayer->state & Statable::Reveal);
    s.Update();
    EXPECT_FALSE(s.stageChanged());
    EXPECT_FALSE(s.selectionChanged());
}

TEST_F(Selection, TypeFilterSwitchesToTheNearestAcceptingLayer) {
    Layer* shapes = addLayer(stage, LayerType::Shape);
    Layer* symbols = addLayer(stage, LayerType::Symbol);
    Layer* moreShapes = addLayer(stage, LayerType::Shape);
    frame();
    Document::Selection& s = selection();
    s.SelectOnly(symbols);
    s.Update();
    s.SetTypeFilter(ItemType::Geometry);
    // Both shape layers are one step from the symbol layer: the first in list order wins.
    EXPECT_EQ(s.currentLayer(), shapes);
    EXPECT_TRUE(s.list().empty());
    EXPECT_TRUE(s.StageOffersFilter(stage));
    EXPECT_FALSE(s.PassesTypeFilter(symbols));
    EXPECT_TRUE(s.PassesTypeFilter(moreShapes));
    s.ClearTypeFilter();
    EXPECT_TRUE(s.PassesTypeFilter(symbols));
}

} // namespace
