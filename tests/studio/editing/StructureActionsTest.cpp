// The structure actions: what each issues and refuses, "Stage -> Merge" as one history entry, removal with its
// queued mark, the default layers, the drawing kind and the colours of new layers.
#include "studio/editing/ItemAction.h"
#include "studio/editing/LayerAction.h"
#include "studio/editing/StageAction.h"

#include "studio/core/GlobalContext.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/CommandItemAddOrRemove.h"
#include "studio/commands/CommandItemMove.h"
#include "studio/commands/CommandItemReorder.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ModelItem.h"
#include "studio/document/POIItem.h"

#include "studio/document/DocumentTreeObjects.h"

#include "Tulm/Core/StageStyle.h"
#include "Tulm/UI/Icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace DocumentTree;
using Tulm::Studio::CommandManager;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::IntegrationUI::CommandContext;
namespace StageAction = Tulm::Studio::IntegrationUI::StageAction;
namespace LayerAction = Tulm::Studio::IntegrationUI::LayerAction;
namespace ItemAction = Tulm::Studio::IntegrationUI::ItemAction;
using Tulm::Studio::IntegrationUI::kRemovalQueued;

namespace {

// Builds small stage trees, calls the structure actions on them and compares the result as text or
// as member lists. The last argument of most actions decides when they act: with true the tree has
// changed when the call returns, with false the change waits for flush(). The history belongs to
// the whole process, so it is emptied before and after each test, and the interaction mode is set
// back to 0.
class StructureActions : public TreeFixture {
public:
    StructureActions() { manager().clear(); }
    ~StructureActions() override {
        manager().clear();
        GlobalContext::Instance()->interactionMode = 0;
    }
    static CommandManager& manager() { return CommandContext::Instance().manager; }
    // Runs what is queued, then one frame of the document, so that the checks see a settled tree.
    void flush() {
        manager().flush();
        frame();
    }
    // Undo and redo are commands themselves and need a flush like the others.
    void undo() {
        manager().execute<Tulm::Studio::CommandUndo>();
        flush();
    }
    void redo() {
        manager().execute<Tulm::Studio::CommandRedo>();
        flush();
    }
    int32_t entries() const { return manager().history().count(); }

    // "name(type):item,item" per layer.
    static std::string layersOf(const Stage* stage) {
        std::string text;
        for (const Layer* layer : stage->layers) {
            text += layer->name + "(" + std::to_string(layer->layerType) + "):";
            for (size_t i = 0; i < layer->items.size(); ++i) {
                text += (i ? "," : "") + layer->items[i]->name;
                // An exclamation mark after the name shows that the item's own layer pointer
                // disagrees with the list holding it. Comparing the texts therefore also checks
                // the back pointers after moves and undos.
                if (layer->items[i]->layer() != layer) {
                    text += "!";
                }
            }
            text += " ";
        }
        return text;
    }
    std::string rootMembers() const {
        std::string text;
        for (const StageGroupable* member : project->root->members) {
            text += member->name + " ";
        }
        return text;
    }
};

// The source is built so that each of its layers meets a different rule: one has a partner of the
// same type under another name, one has a near namesake that does not count, and one is of the
// type that never pairs.
TEST_F(StructureActions, MergeStageIsOneEntryAndOneUndoRestoresBothStages) {
    Stage* target = addStage(nullptr, "T");
    Stage* source = addStage(nullptr, "S");
    addItem<FakeModel>(addLayer(target, LayerType::General, "A"), "a1");
    addItem<FakeGeometry>(addLayer(target, LayerType::Shape, "Walls"), "w1");
    addItem<FakeModel>(addLayer(target, LayerType::Object, "Obj"), "o1");
    Layer* walls = addLayer(source, LayerType::Shape, "walls");
    Layer* doors = addLayer(source, LayerType::Object, "Doors");
    Layer* b = addLayer(source, LayerType::General, "B");
    walls->color = {0.1f, 0.2f, 0.3f};
    b->color = {0.4f, 0.5f, 0.6f};
    // Marked so that the test can see whether a layer made anew in the target takes the mark over.
    b->state |= Statable::Immutable;
    addItem<FakeGeometry>(walls, "sw1");
    addItem<FakeModel>(doors, "d1");
    addItem<FakeModel>(doors, "d2");
    addItem<FakeModel>(b, "b1");
    frame();
    // Both stages are recorded before the merge, because the undo has to give back exactly these
    // texts, items and order included.
    const std::string targetBefore = layersOf(target);
    const std::string sourceBefore = layersOf(source);
    ASSERT_EQ(rootMembers(), "T S ");

    ASSERT_TRUE(StageAction::MergeStage(target, source));
    flush();
    // Doors pairs with Obj; walls does not pair with Walls (case differs) and General never pairs, so both are
    // made anew at their order numbers, with the source layers' colours, types and immutable mark.
    const std::string merged = "walls(3):sw1 A(0):a1 B(0):b1 Walls(3):w1 Obj(1):d1,d2,o1 ";
    // The target starts as A, Walls, Obj. The source's walls has order number 0 and goes in front,
    // then B with number 2 goes in at index 2, between A and Walls. The items of Doors land ahead
    // of o1 in Obj.
    EXPECT_EQ(layersOf(target), merged);
    EXPECT_EQ(target->layers[0]->color, walls->color);
    EXPECT_EQ(target->layers[2]->color, b->color);
    EXPECT_TRUE(target->layers[2]->state & Statable::Immutable);
    // The mark goes only where the source layer had it, since walls was not immutable.
    EXPECT_FALSE(target->layers[0]->state & Statable::Immutable);
    EXPECT_EQ(rootMembers(), "T ");
    EXPECT_TRUE(source->isRemoved());
    // The merge creates layers, moves items and removes a stage, yet all of it must be a single
    // step for the user.
    ASSERT_EQ(entries(), 1);
    EXPECT_STREQ(manager().history().command(0)->name(), "Stage -> Merge");
    EXPECT_STREQ(manager().history().command(0)->icon(), Tulm::Icons::Merge);

    undo();
    EXPECT_EQ(layersOf(target), targetBefore);
    EXPECT_EQ(layersOf(source), sourceBefore);
    EXPECT_EQ(rootMembers(), "T S ");
    EXPECT_FALSE(source->isRemoved());
    // The redo must reach the same arrangement as the first run, including the position of the new
    // layers.
    redo();
    EXPECT_EQ(layersOf(target), merged);
    EXPECT_EQ(rootMembers(), "T ");
}

// Names play no part between these layers. The first Object layer of the source goes to the first
// of the target and the second to the second; both must not end up in X.
TEST_F(StructureActions, MergePairsSameTypedLayersInListOrder) {
    Stage* target = addStage(nullptr, "T");
    Stage* source = addStage(nullptr, "S");
    addLayer(target, LayerType::Object, "X");
    addLayer(target, LayerType::Object, "Y");
    addItem<FakeModel>(addLayer(source, LayerType::Object, "P"), "p");
    addItem<FakeModel>(addLayer(source, LayerType::Object, "Q"), "q");
    frame();
    ASSERT_TRUE(StageAction::MergeStage(target, source));
    flush();
    EXPECT_EQ(layersOf(target), "X(1):p Y(1):q ");
}

// The requests use the immediate form where there is one, so a missing refusal would change the
// tree at once. The flush and the empty history at the end show that nothing was queued either.
TEST_F(StructureActions, TreeCorruptingRequestsAreRefusedWithoutACommand) {
    StageGroup* outer = addGroup(project->root, "outer");
    StageGroup* inner = addGroup(outer, "inner");
    Stage* s1 = addStage(inner, "S1");
    Stage* s2 = addStage(inner, "S2");
    frame();
    EXPECT_FALSE(StageAction::Ungroup(project->root, true));
    EXPECT_FALSE(StageAction::MergeStage(s1, s1));
    EXPECT_FALSE(StageAction::MergeStage(nullptr, s1));
    // A stage that was created but never put into a group is no valid source for a merge.
    Stage* loose = project->create<Stage>("loose");
    EXPECT_FALSE(StageAction::MergeStage(s1, loose));
    EXPECT_FALSE(StageAction::RemoveStageGroupable(project->root, true));
    EXPECT_FALSE(StageAction::RemoveStageGroupable(nullptr, true));
    // An ancestor of the new group's parent as a member, or a group moved into itself or below itself.
    EXPECT_EQ(StageAction::GroupStages(project, "G", inner, {s1, outer}, true), nullptr);
    // The new group would be placed in inner and also hold it, which would close a circle.
    EXPECT_EQ(StageAction::GroupStages(project, "G", inner, {inner}, true), nullptr);
    EXPECT_FALSE(StageAction::MoveStageGroupable(outer, inner, 0, true));
    EXPECT_FALSE(StageAction::MoveStageGroupable(outer, outer, 0, true));
    EXPECT_FALSE(ItemAction::RemoveObject(project, project->root, true));
    flush();
    EXPECT_EQ(entries(), 0);
    // The members are compared in order, so a refused request may not even have rearranged them.
    EXPECT_EQ(inner->members, (std::vector<StageGroupable*>{s1, s2}));
    EXPECT_FALSE(project->root->isRemoved());

    // What is allowed still works: grouping two stages in their own group is one entry.
    StageGroup* group = StageAction::GroupStages(project, "StageGroup", inner, {s2, s1}, true);
    ASSERT_NE(group, nullptr);
    flush();
    EXPECT_EQ(entries(), 1);
    // The group keeps the order in which the stages were passed, s2 before s1, although they stand
    // the other way round in the tree.
    EXPECT_EQ(group->members, (std::vector<StageGroupable*>{s2, s1}));
    EXPECT_EQ(inner->members, (std::vector<StageGroupable*>{group}));
    undo();
    // Undoing the group must also restore the old order of the members, not just put them back.
    EXPECT_EQ(inner->members, (std::vector<StageGroupable*>{s1, s2}));
    // As the hierarchy's drop does it, deferred: the members still keep the order they were given.
    group = StageAction::GroupStages(project, "StageGroup", inner, {s2, s1}, false);
    flush();
    EXPECT_EQ(group->members, (std::vector<StageGroupable*>{s2, s1}));
    // Still one entry: the new grouping has taken the place of the one that was undone.
    EXPECT_EQ(entries(), 1);
}

TEST_F(StructureActions, StageAndLayerActionsIssueTheirCommands) {
    StageGroup* a = addGroup(project->root, "A");
    Stage* s = addStage(a, "S");
    Stage* other = addStage(nullptr, "O");
    Layer* layer = addLayer(s, LayerType::General, "L0");
    addLayer(s, LayerType::General, "L1");
    addLayer(s, LayerType::General, "L2");
    Layer* foreign = addLayer(other, LayerType::General, "F");
    frame();

    // Empty names and a null parent ask for the defaults: "Stage" or "Stage Group" as the name and
    // the root group as the parent. The first call is deferred and the second immediate, so the
    // two ways can be compared before the flush.
    Stage* made = StageAction::CreateStage(project, "", nullptr, false);
    StageGroup* group = StageAction::CreateStageGroup(project, "", a, true);
    EXPECT_EQ(made->name, "Stage");
    EXPECT_EQ(group->name, "Stage Group");
    EXPECT_EQ(made->group(), nullptr); // deferred: the next flush adds it
    flush();
    EXPECT_EQ(made->group(), project->root);
    EXPECT_EQ(project->root->members.back(), made);

    // Position all bits set appends; a reorder past the end goes to the end.
    EXPECT_TRUE(StageAction::MoveStageGroupable(other, a, ~uint64_t(0), true));
    EXPECT_EQ(a->members.back(), other);
    // The group already ends with the stage moved in just before, so s has to pass it to become
    // the last.
    EXPECT_TRUE(StageAction::ReorderStageGroupable(s, 99, true));
    flush();
    EXPECT_EQ(a->members.back(), s);

    // A layer can only be reordered or removed through the stage that holds it.
    EXPECT_FALSE(LayerAction::ReorderLayer(s, foreign, 0, true));
    EXPECT_FALSE(LayerAction::RemoveLayer(s, foreign, true));
    EXPECT_TRUE(LayerAction::ReorderLayer(s, layer, 99, true));
    // Checked before any flush, because the immediate form must have changed the list when it
    // returns.
    EXPECT_EQ(s->layers.back(), layer);
    EXPECT_TRUE(LayerAction::RemoveLayer(s, layer, true));
    EXPECT_EQ(s->layers.size(), 2u);
    EXPECT_TRUE(layer->isRemoved());
    flush();
    // The earlier steps add entries of their own, so only the increase is checked.
    const int32_t before = entries();
    EXPECT_TRUE(ItemAction::RemoveObject(project, a, true));
    flush();
    ASSERT_EQ(entries(), before + 1);
    EXPECT_STREQ(manager().history().command(entries() - 1)->name(), "Stage/StageGroup - Remove");
    // Removing the group takes the stages inside along, so S counts as removed without having been
    // named.
    EXPECT_TRUE(s->isRemoved());
}

// Removal has two stages: a deferred one sets the queued mark at once, and the flush replaces it
// by the removed state. The route items show how removing a node spreads to its edges, including
// one in another layer and one that is already gone.
TEST_F(StructureActions, RemoveObjectRefusesAndQueues) {
    Stage* stage = addStage(nullptr, "S");
    Layer* route = addLayer(stage, LayerType::Route, "R");
    Layer* otherRoute = addLayer(stage, LayerType::Route, "R2");
    Layer* locked = addLayer(stage, LayerType::General, "locked");
    locked->state |= Statable::Immutable;
    auto* node = addItem<GraphNodeItem>(route, "n");
    Item* model = addItem<FakeModel>(addLayer(stage, LayerType::General, "M"), "model");
    auto* near = addItem<GraphEdgeItem>(route, "near");
    auto* across = addItem<GraphEdgeItem>(otherRoute, "across");
    auto* gone = addItem<GraphEdgeItem>(otherRoute, "gone");
    // The node is told its edges by hand, as these are made directly and not drawn.
    for (GraphEdgeItem* edge : {near, across, gone}) {
        node->edges.insert(edge);
    }
    frame();
    // This edge is removed ahead of time but stays in the node's set, so removing the node later
    // has to skip it.
    ASSERT_TRUE(ItemAction::RemoveObject(project, gone, true));
    flush();

    EXPECT_FALSE(ItemAction::RemoveObject(project, nullptr, true));
    EXPECT_FALSE(ItemAction::RemoveObject(project, locked, true));
    EXPECT_FALSE(ItemAction::RemoveObject(project, gone, true));
    // A queued removal is refused a second time in the same frame, and nothing more is queued.
    ASSERT_TRUE(ItemAction::RemoveObject(project, model, false));
    EXPECT_TRUE(model->state & kRemovalQueued);
    EXPECT_FALSE(ItemAction::RemoveObject(project, model, false));
    flush();
    EXPECT_TRUE(model->state & Statable::Removed);
    // The queued mark must be cleared again, otherwise an item brought back by an undo would be
    // refused as already queued.
    EXPECT_FALSE(model->state & kRemovalQueued);
    EXPECT_FALSE(locked->isRemoved());

    // The node goes at once; each live edge is queued from its own layer and carries the mark until the flush.
    const int32_t before = entries();
    ASSERT_TRUE(ItemAction::RemoveObject(project, node, true));
    EXPECT_TRUE(node->isRemoved());
    for (GraphEdgeItem* edge : {near, across}) {
        EXPECT_TRUE(edge->state & kRemovalQueued) << edge->name;
        EXPECT_FALSE(edge->state & Statable::Removed) << edge->name;
    }
    EXPECT_FALSE(gone->state & kRemovalQueued);
    flush();
    // One entry for the node and one for each of the two live edges. The edge removed earlier adds
    // none.
    EXPECT_EQ(entries(), before + 3);
    for (GraphEdgeItem* edge : {near, across}) {
        // Masking both bits checks in one go that the edge is removed and that its queued mark is
        // gone.
        EXPECT_EQ(edge->state & (kRemovalQueued | Statable::Removed), Statable::Removed) << edge->name;
    }
    EXPECT_EQ(route->items.size(), 0u);
    EXPECT_EQ(otherRoute->items.size(), 0u);
}

TEST_F(StructureActions, ItemCreationAndMoves) {
    Stage* stage = addStage(nullptr, "S");
    Layer* objects = addLayer(stage, LayerType::Object, "O");
    Layer* shapes = addLayer(stage, LayerType::Shape, "G");
    frame();
    // A Shape layer does not take models, so no item is made.
    EXPECT_EQ(ItemAction::CreateItem(shapes, typeid(ModelItem), ItemType::Model, "m", true), nullptr);
    auto* asset = project->create<Asset>("chair");
    Item* model = ItemAction::CreateModelItem(asset, objects, "");
    ASSERT_NE(model, nullptr);
    // An empty name lets the item take the name of its asset.
    EXPECT_EQ(model->name, "chair");
    EXPECT_EQ(model->layer(), objects);
    EXPECT_EQ(model->asItemAssetable()->asset.target(), asset);
    EXPECT_EQ(ItemAction::CreateModelItem(asset, shapes, ""), nullptr);

    for (int i = 0; i < 4; ++i) {
        ItemAction::CreateItem(objects, typeid(ModelItem), ItemType::Model, std::to_string(i), true);
    }
    flush();
    // The item made from the asset plus the four made in the loop.
    ASSERT_EQ(objects->items.size(), 5u);
    // Within the layer, position 99 of five is position 4; into another layer the position goes as given.
    ASSERT_TRUE(ItemAction::MoveItem(objects, model, 99, true));
    EXPECT_EQ(objects->items.back(), model);
    auto* foreign = addItem<FakeGeometry>(shapes, "g");
    // A move has to look into the layer's list and not trust the item's own pointer. The pointer
    // is put right again before the flush, so that the document is consistent when it runs.
    foreign->setLayer(objects); // says it is in a layer whose list does not hold it
    EXPECT_FALSE(ItemAction::MoveItem(objects, foreign, 0, true));
    foreign->setLayer(shapes);
    flush();
    // Pushed but not flushed, so only the index the command worked out is looked at. The target
    // holds one item, which brings position 7 down to 1.
    auto* move = manager().push<Tulm::Studio::IntegrationUI::CommandItemMove>(project, model, shapes, 7);
    EXPECT_EQ(move->targetIndex, 1u); // the command holds it to the target's count, not the action
    // Drops the waiting move before it can run, so the model is still in the object layer for the
    // last check.
    manager().clear();
    EXPECT_FALSE(ItemAction::RemoveItem(shapes, model, true));
}

// The result is 1 for geometry, 2 for a POI, 3 for a graph node and 0 for none. An active drawing
// tool decides first: with a POI selected, tool 1 still gives 1, and with a node selected, tool 7
// gives 2. The selection counts in tool 0.
TEST_F(StructureActions, DrawKindFromTheSelectionOrTheTool) {
    Stage* stage = addStage(nullptr, "S");
    Layer* layer = addLayer(stage, LayerType::General, "L");
    auto* geometry = addItem<GeometryItem>(layer, "g");
    auto* poi = addItem<POIItem>(layer, "p");
    auto* node = addItem<GraphNodeItem>(layer, "n");
    frame();
    GlobalContext& global = *GlobalContext::Instance();
    struct Case {
        Identifiable* selected;
        int32_t tool;
        int32_t kind;
    };
    const Case cases[] = {
        {nullptr, 0, 0}, {nullptr, 1, 1}, {nullptr, 2, 1}, {nullptr, 3, 1}, {nullptr, 4, 0},
        {nullptr, 6, 1}, {nullptr, 7, 2}, {nullptr, 5, 3}, {nullptr, 8, 0}, {geometry, 0, 1},
        {poi, 0, 2},     {node, 0, 3},    {poi, 1, 1},     {node, 7, 2},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty selection, because rows with a null pointer mean that
        // nothing is selected.
        project->selection().Clear();
        if (c.selected) {
            project->selection().SelectOnly(c.selected);
        }
        global.interactionMode = c.tool;
        EXPECT_EQ(StageAction::DrawKind(stage), c.kind) << "tool " << c.tool;
    }
}

// The second argument is the kind, with -1 taking it from the tool or the selection, and the third
// is the direction, 2 forward and 1 backward. Stepping passes through "no default" between the
// last and the first layer instead of going straight around.
TEST_F(StructureActions, CycleDefaultLayerStepsThroughGeometryLayersWithoutWrap) {
    Stage* stage = addStage(nullptr, "S");
    Layer* general = addLayer(stage, LayerType::General, "General");
    addLayer(stage, LayerType::Object, "Object");
    Layer* shape = addLayer(stage, LayerType::Shape, "Shape");
    frame();
    Selection& selection = project->selection();
    selection.setCurrentStage(stage);
    // The Object layer is current and a type filter is set, so that a change left behind by the
    // stepping would show.
    selection.setCurrentLayer(stage->layers[1]);
    selection.typeFilter = ItemType::Model;

    // Nothing selected and tool 0: no kind, nothing changes.
    EXPECT_EQ(StageAction::CycleDefaultLayer(stage, -1, 2), nullptr);
    // None of the three kinds may be reported as changed when the call did nothing.
    EXPECT_EQ(stage->pendingFlags & (Stage::DefaultGeometryLayerChanged | Stage::DefaultPOILayerChanged |
                                     Stage::DefaultGraphNodeLayerChanged),
              0u);

    GlobalContext::Instance()->interactionMode = 1;
    // The Object layer is skipped because it takes no geometry. After Shape comes no default, then
    // General again.
    const Layer* expected[] = {general, shape, nullptr, general};
    for (const Layer* want : expected) {
        EXPECT_EQ(StageAction::CycleDefaultLayer(stage, -1, 2), want);
        EXPECT_EQ(stage->defaultGeometryLayer, want);
    }
    EXPECT_TRUE(stage->pendingFlags & Stage::DefaultGeometryLayerChanged);
    // The current layer and the type filter come back as they were.
    EXPECT_EQ(selection.currentLayer(), stage->layers[1]);
    EXPECT_EQ(selection.typeFilter, ItemType::Model);
    // Backward from General there is none; then from the end.
    EXPECT_EQ(StageAction::CycleDefaultLayer(stage, 1, 1), nullptr);
    // The step back from General left no default, so the next one starts at the last fitting
    // layer.
    EXPECT_EQ(StageAction::CycleDefaultLayer(stage, 1, 1), shape);
    // A direction other than 1 or 2 yields no layer.
    EXPECT_EQ(StageAction::CycleDefaultLayer(stage, 1, 7), nullptr);
    // Each kind keeps its own default.
    StageAction::SetDefaultLayer(stage, general, 2);
    // Setting the default for POIs leaves that for graph nodes empty, and the numbers 0 and 9 name
    // no kind and so have no default.
    EXPECT_EQ(StageAction::DefaultLayer(stage, 2), general);
    EXPECT_EQ(StageAction::DefaultLayer(stage, 3), nullptr);
    EXPECT_EQ(StageAction::DefaultLayer(stage, 0), nullptr);
    EXPECT_EQ(StageAction::DefaultLayer(stage, 9), nullptr);
}

TEST_F(StructureActions, NewLayersTakeTheNextTableColourAtFullValue) {
    // With a randomizer that keeps the colour, successive colours are successive table entries.
    const filament::math::float3 table[] = {
        {1.0f, 0.5f, 0.25f}, {1.0f, 0.25f, 0.75f}, {0.75f, 0.5f, 1.0f},  {0.5f, 0.5f, 1.0f},  {0.25f, 0.75f, 1.0f},
        {0.0f, 1.0f, 0.5f},  {1.0f, 0.75f, 0.25f}, {0.75f, 1.0f, 0.25f}, {1.0f, 0.25f, 0.0f}, {0.75f, 1.0f, 1.0f}};
    Tulm::Impl::ColorRandomizer<float> keep;
    // Finds the table entry whose channels differ from the colour by less than 0.0001 in total, or
    // gives -1 when there is none.
    auto indexOf = [&](filament::math::float3 c) {
        for (int i = 0; i < 10; ++i) {
            if (std::abs(c.r - table[i].r) + std::abs(c.g - table[i].g) + std::abs(c.b - table[i].b) < 1e-4f) {
                return i;
            }
        }
        return -1;
    };
    // The position in the table carries on from whatever took colours before, so the test first
    // finds out where it stands and counts from there.
    const int first = indexOf(Tulm::StageStyle::NextColor(keep));
    ASSERT_GE(first, 0);
    // Twelve steps go past the end of the ten entries: step 10 must give the first colour again
    // and step 11 the one after it.
    for (int k = 1; k <= 12; ++k) {
        EXPECT_EQ(indexOf(Tulm::StageStyle::NextColor(keep)), (first + k) % 10);
    }

    Stage* stage = addStage(nullptr, "S");
    for (int i = 0; i < 20; ++i) {
        // An empty name asks for a generated one, and a position with all bits set appends the
        // layer.
        Layer* layer = stage->createLayer("", ~uint64_t(0), true);
        ASSERT_NE(layer, nullptr);
        const filament::math::float3 hsv = Tulm::StageStyle::rgbToHsv(layer->color);
        EXPECT_NEAR(hsv.z, 1.0f, 1e-6f);
        // Table entries can lie outside this range, for example (0.75, 1, 1) with a saturation of
        // 0.25, so the saturation of a new layer is set apart from the table. The small margins
        // allow for rounding in the conversion to HSV.
        EXPECT_GE(hsv.y, 0.65f - 1e-5f);
        EXPECT_LT(hsv.y, 0.8f + 1e-5f);
        // Searching backward from position 0 can match only at the start, so this tests the prefix
        // of the name.
        EXPECT_EQ(layer->name.rfind("Layer #", 0), 0u);
    }
    flush();
    EXPECT_EQ(stage->layers.size(), 20u);
}

} // namespace
