// The project tree: stage groups, stages and layers, their updates, the accept tables and focus sampling.
#include "studio/document/Stage.h"

#include "DocumentTreeObjects.h"
#include "studio/document/Asset.h"
#include "studio/document/DocumentFlags.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/StreetViewItem.h"

#include "Tulm/Scene/SceneVisitor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace DocumentTree;

namespace Document = Tulm::Studio::IntegrationUI;

namespace {

// TEST_F takes one name for both the suite and the fixture, so the alias below makes these tests
// run as Stage. In this namespace the plain name then means the fixture, which is why the document
// class is spelled Document::Stage.
class StageTree : public TreeFixture {};

using Stage = StageTree;

// Groups and stages share one member list; copying it as pointers to their common base lets a
// single EXPECT_EQ compare the whole order.
std::vector<const StageGroupable*> membersOf(const StageGroup* group) {
    return {group->members.begin(), group->members.end()};
}

// Follows one order through three places: the root's member list, the order numbers and the
// project's flat lists. The change counter then shows how much work an update really did.
TEST_F(Stage, GroupUpdatePutsSubGroupsFirstAndTheProjectRebuildsItsLists) {
    Document::Stage* a = addStage(nullptr, "A");
    Document::Stage* b = addStage(nullptr, "B");
    StageGroup* c = addGroup(project->root, "C");
    Document::Stage* d = addStage(c, "D");
    frame();
    // The first frame already sorted the root: the group that was added after two stages leads.
    EXPECT_EQ(membersOf(project->root), (std::vector<const StageGroupable*>{c, a, b}));
    // Order numbers are positions in the sorted list, so c gets 0 although it was created third.
    EXPECT_EQ((std::vector<int>{c->orderNumber, a->orderNumber, b->orderNumber}), (std::vector<int>{0, 1, 2}));
    // The flat list follows the tree, not the order of creation: D leads because its group C is
    // the root's first member.
    EXPECT_EQ(project->stages, (std::vector<Document::Stage*>{d, a, b}));
    EXPECT_EQ(project->stageGroups, (std::vector<StageGroup*>{project->root, c}));

    // A stage moved to the front keeps behind the group; the stages keep their relative order.
    auto& members = project->root->members;
    std::rotate(members.begin(), members.begin() + 2, members.end()); // b, c, a
    // The list was rearranged directly, so nothing has noted the change yet. Updates act on
    // pending flags, and without this one the new order would not be picked up.
    project->root->pendingFlags |= StageGroup::MembersChanged;
    const int32_t before = project->changeCounter();
    project->update();
    EXPECT_EQ(membersOf(project->root), (std::vector<const StageGroupable*>{c, b, a}));
    EXPECT_EQ(project->stages, (std::vector<Document::Stage*>{d, b, a}));
    // One touch for the group's own update, two for the project's rebuild of the flat lists.
    EXPECT_EQ(project->changeCounter() - before, 3);
    EXPECT_EQ(project->pendingFlags, 0u);

    // With only the project's flag raised the group has nothing to do, so its one touch falls away
    // and 3 becomes 2.
    project->pendingFlags |= Project::TreeChanged;
    const int32_t rebuildOnly = project->changeCounter();
    project->update();
    EXPECT_EQ(project->changeCounter() - rebuildOnly, 2);
    project->update();
    EXPECT_EQ(project->changeCounter() - rebuildOnly, 2); // nothing pending, nothing counted
}

// Heights add up along the tree. The stage goes to 3 and its reference and arrow layers to -3, so
// their content ends at 3 - 3 = 0, while the object layer stays at 0 and its item ends at 3.
TEST_F(Stage, RaisingTheElevationMovesTheStageButNotItsReferenceContent) {
    Document::Stage* stage = addStage();
    Layer* reference = addLayer(stage, LayerType::Reference);
    Layer* arrow = addLayer(stage, LayerType::Arrow);
    Layer* object = addLayer(stage, LayerType::Object);
    auto* cloud = addItem<FakePointCloud>(reference);
    auto* model = addItem<FakeModel>(reference);
    auto* placed = addItem<FakeModel>(object);
    frame();

    stage->setElevation(3.0f);
    // The setter leaves its work pending; the transforms are read only after the next frame has
    // handled the flag.
    EXPECT_EQ(stage->pendingFlags, uint32_t(Document::Stage::ElevationChanged));
    frame();
    // Index [3][1] is the height in the translation column of the matrix, relative to the parent
    // node.
    EXPECT_DOUBLE_EQ(stage->getTransform()[3][1], 3.0);
    EXPECT_DOUBLE_EQ(reference->getTransform()[3][1], -3.0);
    EXPECT_DOUBLE_EQ(arrow->getTransform()[3][1], -3.0);
    EXPECT_DOUBLE_EQ(object->getTransform()[3][1], 0.0);
    EXPECT_DOUBLE_EQ(cloud->getPositionAccurate().y, 0.0); // reference content stays at its file's height
    EXPECT_DOUBLE_EQ(placed->getPositionAccurate().y, 3.0);
    // Both items sit in the same reference layer, yet only the point cloud is marked: the
    // dependants depend on the kind of item, not just on its layer.
    EXPECT_EQ(cloud->pendingFlags, 0x30u);
    EXPECT_EQ(model->pendingFlags, 0u);

    // The clip range marks the same dependants, without moving anything.
    cloud->pendingFlags = 0;
    stage->setClipRangeY(float2(-10.0f, 10.0f));
    // The cloud's flags were zeroed above, so a second 0x30 can only come from the clip range.
    // Updating the stage alone is enough for it, without a whole frame.
    stage->update();
    EXPECT_EQ(cloud->pendingFlags, 0x30u);
    EXPECT_DOUBLE_EQ(stage->getTransform()[3][1], 3.0);
}

// An order number is the element's index in its container, written during the update. Both levels
// are shuffled here, items in a layer and layers in a stage, and one frame has to settle both.
TEST_F(Stage, ContainersRenumberTheirListsOnUpdate) {
    Document::Stage* stage = addStage();
    Layer* first = addLayer(stage);
    Layer* second = addLayer(stage);
    auto* x = addItem<FakeModel>(first);
    auto* y = addItem<FakeModel>(first);
    frame();
    EXPECT_EQ(second->orderNumber, 1);
    EXPECT_EQ(y->orderNumber, 1);
    // Swapping the entries leaves the stored numbers as they were: x still says 0 while standing
    // at index 1. The flag raised next makes the frame renumber them.
    std::swap(first->items[0], first->items[1]);
    first->pendingFlags |= Layer::ItemsChanged;
    std::swap(stage->layers[0], stage->layers[1]);
    stage->pendingFlags |= Document::Stage::LayersChanged;
    frame();
    EXPECT_EQ(x->orderNumber, 1);
    EXPECT_EQ(y->orderNumber, 0);
    EXPECT_EQ(first->orderNumber, 1);
    EXPECT_EQ(second->orderNumber, 0);
}

// Hiding and removing spread differently. Hiding a group reaches down to the items, whereas
// removing it reaches its stages but not the layers and items below them.
TEST_F(Stage, RemovalAndVisibilityFollowTheTree) {
    StageGroup* group = addGroup(project->root);
    Document::Stage* stage = addStage(group);
    Layer* layer = addLayer(stage);
    auto* item = addItem<FakeModel>(layer);
    frame();
    EXPECT_FALSE(item->isRemoved());
    EXPECT_TRUE(item->isVisibleInHierarchy());

    EXPECT_TRUE(group->setVisible(false));
    EXPECT_FALSE(group->getNode()->isActive());
    EXPECT_FALSE(stage->isVisibleInHierarchy());
    EXPECT_FALSE(item->isVisibleInHierarchy());
    // isVisible() reads the item's own switch and isVisibleInHierarchy() also depends on the
    // parents. The item thus keeps its own setting while the group is hidden and needs no
    // restoring afterwards.
    EXPECT_TRUE(item->isVisible());
    // Hidden parts of the tree are not updated; their pending work waits.
    layer->pendingFlags |= Layer::ItemsChanged;
    // The count must stand still during the hidden frame and rise by exactly one in the first
    // frame after the group is shown; skipped frames are not made up for.
    const int updates = item->updates;
    frame();
    EXPECT_EQ(item->updates, updates);
    EXPECT_EQ(layer->pendingFlags, uint32_t(Layer::ItemsChanged));
    group->setVisible(true);
    frame();
    EXPECT_EQ(item->updates, updates + 1);

    // A removed group removes its stages; layers and items ask only their stage's own mark.
    group->setRemoved(true);
    EXPECT_TRUE(stage->isRemoved());
    EXPECT_FALSE(layer->isRemoved());
    stage->setRemoved(true);
    EXPECT_TRUE(layer->isRemoved());
    EXPECT_TRUE(item->isRemoved());
    // The removed mark is mirrored in the stage's node.
    EXPECT_TRUE(stage->getNode()->interactableFlags & ItemNode::REMOVED_MARK);
    stage->setRemoved(false);
    // The group is still removed at this point, yet the node's bit is gone: it follows the stage's
    // own mark, not what the stage inherits from its group.
    EXPECT_FALSE(stage->getNode()->interactableFlags & ItemNode::REMOVED_MARK);

    // A layer or item outside the tree has no stage to ask. It counts as removed, and getStage()
    // answers null, so callers must be ready for that.
    Layer* loose = project->create<Layer>("loose");
    EXPECT_TRUE(loose->isRemoved());
    EXPECT_FALSE(loose->isVisibleInHierarchy());
    EXPECT_EQ(loose->getStage(), nullptr);
    EXPECT_EQ(layer->getStage(), stage);
    EXPECT_EQ(item->getStage(), stage);
    auto* orphan = project->create<FakeModel>("orphan");
    EXPECT_TRUE(orphan->isRemoved());
    EXPECT_EQ(orphan->getStage(), nullptr);
}

// Moving an object in the document must move its scene node too, so each step compares the
// document's parent with the node's parent.
TEST_F(Stage, NodesFollowTheTreeAndAGroupCannotEnterItself) {
    StageGroup* outer = addGroup(project->root);
    StageGroup* inner = addGroup(outer);
    Document::Stage* stage = addStage(inner);
    Layer* layer = addLayer(stage);
    auto* item = addItem<FakeModel>(layer);
    EXPECT_EQ(item->getNode()->getParent(), layer->getNode());
    EXPECT_EQ(stage->getNode()->getParent(), inner->getNode());
    outer->setGroup(inner); // would put the group under its own member
    // The refused call leaves both the group and its node under the root. Had it gone through,
    // outer and inner would be each other's ancestors and a walk up the parents would not end.
    EXPECT_EQ(outer->group(), project->root);
    EXPECT_EQ(outer->getNode()->getParent(), project->root->getNode());
    // Passing null takes the item out of its layer and its node out of the scene tree in one step.
    item->setLayer(nullptr);
    EXPECT_EQ(item->getNode()->getParent(), nullptr);
    EXPECT_EQ(item->layer(), nullptr);
    // Stages and layers are not moved by setLayer.
    stage->setLayer(layer);
    EXPECT_EQ(stage->layer(), nullptr);
}

// Each case checks the answer and also who gave it: the core table alone, or the hook an expansion
// has installed.
TEST_F(Stage, AcceptTablesAnswerForCoreTypesAndAskTheExpansionsForTheRest) {
    struct Asked {
        int items = 0;
        int assets = 0;
    };
    // Being static, the counters can be reached from lambdas that capture nothing. A static also
    // keeps its value if the test runs again in the same process, so it is cleared at once.
    static Asked asked;
    asked = {};
    LayerExpansionHooks hooks;
    // The AR expansion's answers: courses on tours; video, audio and info panels on object layers; audio and
    // video files on object layers.
    hooks.acceptsItemType = [](int32_t t, const Layer* l) {
        ++asked.items;
        return (t == 102 && l->layerType == 100) || ((t == 100 || t == 101 || t == 103) && l->layerType == 1);
    };
    hooks.acceptsAssetType = [](int32_t a, const Layer* l) {
        ++asked.assets;
        return (a == 7 || a == 8) && l->layerType == 1;
    };
    Layer::setExpansionHooks(hooks);

    struct Case {
        bool asset; // item type or asset type
        int32_t layerType;
        int32_t type;
        bool accepted;
        // Checked apart from the answer because two refusals can look alike: Model on a Tour layer
        // is refused without asking, Video on a Shape layer only after the hook has said no.
        bool asksExpansion;
    };
    // General layers take the listed item types except Stage and Layer, even Invalid, but they
    // refuse the Unknown asset. On other layers a core type is settled by the layer type, while
    // StageGroup, Video and Course items and IBL, Audio and HeightField assets are passed to the
    // hook.
    const Case cases[] = {
        {false, LayerType::General, ItemType::Stage, false, false},
        {false, LayerType::General, ItemType::Layer, false, false},
        {false, LayerType::General, ItemType::StageGroup, true, false},
        {false, LayerType::General, ItemType::Invalid, true, false},
        {false, LayerType::General, ItemType::Video, true, false},
        {false, LayerType::Object, ItemType::Model, true, false},
        {false, LayerType::Object, ItemType::PointCloud, false, false},
        {false, LayerType::Reference, ItemType::PointCloud, true, false},
        {false, LayerType::Reference, ItemType::Image, true, false},
        {false, LayerType::Reference, ItemType::VectorMap, true, false},
        {false, LayerType::Shape, ItemType::Geometry, true, false},
        {false, LayerType::Symbol, ItemType::POI, true, false},
        {false, LayerType::Route, ItemType::GraphNode, true, false},
        {false, LayerType::Route, ItemType::GraphEdge, true, false},
        {false, LayerType::Arrow, ItemType::StreetView, true, false},
        {false, LayerType::Labeling, ItemType::Annotation, true, false},
        {false, LayerType::Labeling, ItemType::POI, false, false},
        {false, LayerType::Tour, ItemType::Model, false, false}, // core types never go to the expansion
        {false, LayerType::Tour, ItemType::Course, true, true},
        {false, LayerType::Object, ItemType::Video, true, true},
        {false, LayerType::Shape, ItemType::Video, false, true},
        {false, LayerType::Object, ItemType::StageGroup, false, true},
        {true, LayerType::General, Asset::Unknown, false, false},
        {true, LayerType::Reference, Asset::Unknown, false, false},
        {true, LayerType::General, Asset::Atlas, true, false},
        {true, LayerType::Reference, Asset::Texture, true, false},
        {true, LayerType::Reference, Asset::PointCloud, true, false},
        {true, LayerType::Reference, Asset::VectorMap, true, false},
        {true, LayerType::Object, Asset::Texture, false, false},
        {true, LayerType::Object, Asset::Model, true, false},
        {true, LayerType::Arrow, Asset::StreetView, true, false},
        {true, LayerType::Reference, Asset::IBL, false, true},
        {true, LayerType::Object, Asset::Audio, true, true},
        {true, LayerType::Object, Asset::HeightField, false, true},
    };
    // One bare layer without a project or stage serves all cases. Its type is written straight to
    // the field, because setLayerType() would also deal with the node's category.
    Layer layer;
    for (const Case& c : cases) {
        layer.layerType = c.layerType;
        // A copy taken just before the call, so that a higher count afterwards can only come from
        // this case.
        const Asked before = asked;
        const bool accepted = c.asset ? Layer::AcceptsAssetType(&layer, c.type) : Layer::Accepts(&layer, c.type);
        const bool wentOut = c.asset ? asked.assets > before.assets : asked.items > before.items;
        EXPECT_EQ(accepted, c.accepted) << (c.asset ? "asset " : "item ") << c.type << " on " << c.layerType;
        EXPECT_EQ(wentOut, c.asksExpansion) << (c.asset ? "asset " : "item ") << c.type << " on " << c.layerType;
    }
    // The hooks are shared by all layers and would go on answering in later tests if they stayed.
    // With them gone, Video on an Object layer, accepted in the table above, is refused.
    Layer::setExpansionHooks({});
    layer.layerType = LayerType::Object;
    EXPECT_FALSE(Layer::Accepts(&layer, ItemType::Video)); // nobody answers
}

TEST_F(Stage, LayerTypeSetsTheNodeCategory) {
    Document::Stage* stage = addStage();
    Layer* layer = addLayer(stage, LayerType::Route);
    EXPECT_EQ(layer->getNode()->visibilityCategory(), 1 << 5);
    // A type of -1 brings no category of its own, so the node keeps the one it got from Route.
    layer->setLayerType(-1);
    EXPECT_EQ(layer->getNode()->visibilityCategory(), 1 << 5);
    LayerExpansionHooks hooks;
    hooks.setLayerType = [](Layer* l) {
        l->getNode()->setVisibilityCategory(32);
        return true;
    };
    Layer::setExpansionHooks(hooks);
    layer->setLayerType(LayerType::Tour);
    Layer::setExpansionHooks({});
    EXPECT_EQ(layer->getNode()->visibilityCategory(), 32);
    // The comparison covers the low 24 bits of the mask, which must all be set; the upper eight
    // are left open.
    EXPECT_EQ(layer->getNode()->visibilityMask & 0xFFFFFFu, 0xFFFFFFu);
}

// Asking every item whether it can be focused would be slow on a large layer, so canFocus() asks a
// spread of them. The fakes count the questions, which shows which indices were picked.
TEST_F(Stage, LayerFocusSamplesAboutEightItems) {
    struct Case {
        int count;
        std::vector<int> sampled;
    };
    // The lists fit a step of count / 8 in whole numbers, but at least 1. For 17 items 17 / 8 = 2,
    // giving 0, 2 and so on up to 16, which is nine items; 7 items would give 0, so the step is 1
    // and all are asked.
    const Case cases[] = {
        {0, {}},
        {7, {0, 1, 2, 3, 4, 5, 6}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {16, {0, 2, 4, 6, 8, 10, 12, 14}},
        {17, {0, 2, 4, 6, 8, 10, 12, 14, 16}},
    };
    Document::Stage* stage = addStage();
    for (const Case& c : cases) {
        // A new layer for each case keeps its items, and so their question counts, apart from the
        // earlier ones.
        Layer* layer = addLayer(stage);
        std::vector<FakeModel*> items;
        for (int i = 0; i < c.count; ++i) {
            items.push_back(addItem<FakeModel>(layer));
            // One focusable item would be enough for a yes and could end the search early. With
            // every item refusing, the layer has to go through its whole sample.
            items.back()->focusable = false;
        }
        EXPECT_FALSE(layer->canFocus());
        std::vector<int> asked;
        for (int i = 0; i < c.count; ++i) {
            if (items[i]->focusQuestions) {
                asked.push_back(i);
            }
        }
        EXPECT_EQ(asked, c.sampled) << c.count << " items";
    }
}

// A layer averages its items, a stage its layers and a group its stages, each leaving out what
// cannot be focused.
TEST_F(Stage, CentresAreRunningMeansOfWhatCanBeFocused) {
    Document::Stage* stage = addStage();
    Layer* near = addLayer(stage);
    Layer* far = addLayer(stage);
    auto* a = addItem<FakeModel>(near);
    auto* b = addItem<FakeModel>(near);
    auto* hidden = addItem<FakeModel>(near);
    auto* c = addItem<FakeModel>(far);
    a->setPosition(double3(0, 0, 0));
    b->setPosition(double3(4, 0, 0));
    hidden->setPosition(double3(1000, 0, 0));
    // Placed far out so that counting it by mistake would show: the layer's centre would move from
    // x = 2 to (0 + 4 + 1000) / 3, about 335.
    hidden->focusable = false;
    c->setPosition(double3(8, 2, 0));
    EXPECT_TRUE(near->canFocus());
    EXPECT_EQ(near->getCenterAccurate(), double3(2, 0, 0));
    // The layers weigh the same whatever they hold: (2 + 8) / 2 = 5, whereas averaging the three
    // items directly would give (0 + 4 + 8) / 3 = 4.
    EXPECT_EQ(stage->getCenterAccurate(), double3(5, 1, 0)); // mean of the two layers' centres
    EXPECT_EQ(project->root->getCenterAccurate(), double3(5, 1, 0));
    EXPECT_TRUE(stage->canFocus());
    Document::Stage* empty = addStage();
    EXPECT_FALSE(empty->canFocus());
    // With nothing to average the centre is the origin, so callers should ask canFocus() before
    // they trust it.
    EXPECT_EQ(empty->getCenterAccurate(), double3(0.0));
}

TEST_F(Stage, StageLockBlocksEveryStageButTheCurrentOne) {
    Document::Stage* current = addStage();
    Document::Stage* other = addStage();
    addLayer(current);
    frame();
    project->selection().SelectOnly(current);
    frame();
    // Everything below depends on which stage is current, so the test stops here if selecting it
    // did not have that effect.
    ASSERT_EQ(project->selection().currentStage(), current);
    EXPECT_FALSE(other->blocksVisit(nullptr));
    DocumentFlags::set("stage.lock", true);
    EXPECT_TRUE(other->blocksVisit(nullptr));
    EXPECT_FALSE(current->blocksVisit(nullptr));
    // The same block seen from a scene traversal: when the node of a blocked stage accepts a
    // visitor, prune is left set.
    Tulm::SceneVisitor visit(sharedContext());
    other->getNode()->accept(visit, 0.0f);
    EXPECT_TRUE(visit.prune);
    // The flag is set through a static call and belongs to no fixture object, so it has to be
    // turned off again for the tests that follow.
    DocumentFlags::set("stage.lock", false);
}

// The display name falls back in steps: the label if it has a text, then the name, then the id
// with the class name.
TEST_F(Stage, StageDisplaysItsLabelInThePrimaryLocale) {
    Document::Stage* stage = addStage(nullptr, "Ground floor");
    stage->id = 12;
    EXPECT_STREQ(stage->displayName(), "Ground floor");
    LocaleString label;
    label.texts[1] = "1F";
    stage->setLabel(label);
    EXPECT_STREQ(stage->displayName(), "1F");
    // Both the name and the label must be empty before the id is used; with either one left, that
    // text would be shown.
    stage->name.clear();
    stage->setLabel(LocaleString{});
    EXPECT_STREQ(stage->displayName(), "#12 (Stage)");
    StageGroup* group = addGroup(project->root);
    // The same id as the stage on purpose: the class name in brackets is what tells the two apart.
    group->id = 12;
    EXPECT_STREQ(group->displayName(), "#12 (StageGroup)");
}


// The stage keeps the last selected object by class, so a new selection of one kind does not push
// out the other.
TEST_F(Stage, RemembersTheLastLayerAndStreetViewSelectedInIt) {
    Document::Stage* s = addStage(nullptr, "S");
    Layer* l = addLayer(s, LayerType::General, "L");
    Layer* m = addLayer(s, LayerType::General, "M");
    // Neither object is put into the stage; remembering does not ask whether they belong to it.
    auto* node = project->create<Document::GraphNodeItem>("node");
    auto* view = project->create<Document::StreetViewItem>("view");
    EXPECT_EQ(s->rememberedLayer(), nullptr);
    // Null is accepted and remembers nothing.
    s->rememberSelected(nullptr);
    s->rememberSelected(l);
    EXPECT_EQ(s->rememberedLayer(), l);
    s->rememberSelected(node);
    EXPECT_EQ(s->rememberedLayer(), l);
    s->rememberSelected(view);
    EXPECT_EQ(s->rememberedLayer(), l);
    EXPECT_EQ(s->lastObject(typeid(Document::StreetViewItem)), view);
    s->rememberSelected(m);
    EXPECT_EQ(s->rememberedLayer(), m);
    // The node was handed in earlier, but its class is not one the stage remembers, so asking for
    // it gives null rather than the node.
    EXPECT_EQ(s->lastObject(typeid(Document::GraphNodeItem)), nullptr);
}

} // namespace
