// The hierarchy's drop rules: the bands of a row, and what a delivered drop does to the tree, each case undone
// again as one step.
#include "studio/windows/HierarchyDrop.h"

#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"

#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace DocumentTree;
using Tulm::Studio::CommandManager;
using Tulm::Studio::IntegrationUI::CommandContext;
namespace HierarchyDrop = Tulm::Studio::IntegrationUI::HierarchyDrop;

namespace {

// With flags 3 a row has three bands, with flags 2 only before and after, and with flags 1 the
// result is 0 even close to both edges. Without a middle band the row splits near its centre, so
// 110.5 gives -1 and 111.5 gives 1.
TEST(HierarchyDropPosition, BandsOfARow) {
    // A row from 100 to 120: the middle band reaches 7 px either side of 110.
    struct Case {
        float y;
        int32_t flags;
        int32_t position;
    } cases[] = {
        {100.0f, 3, -1}, {103.9f, 3, -1}, {104.5f, 3, 0}, {110.0f, 3, 0}, {117.0f, 3, 0}, {117.5f, 3, 1},
        {119.9f, 3, 1},  {110.5f, 2, -1}, {111.5f, 2, 1}, {100.0f, 1, 0}, {119.0f, 1, 0}, {100.0f, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that is neither edge of the row, so a call that leaves it unset fails
        // the check below.
        float line = -1.0f;
        EXPECT_EQ(HierarchyDrop::PositionFor(100.0f, 120.0f, c.y, c.flags, &line), c.position)
            << "y " << c.y << " flags " << c.flags;
        // The line lies on the top edge, 100, for -1 and on the bottom edge, 120, for 1. For 0 its
        // value is not checked.
        if (c.position != 0) {
            EXPECT_EQ(line, c.position < 0 ? 100.0f : 120.0f);
        }
    }
}

// One small tree that the drop cases share. The members are public because the case lambdas reach
// them through a HierarchyDropRules reference, and C++ would not let the derived test class do
// that with protected members.
class HierarchyDropRules : public TreeFixture {
public:
    HierarchyDropRules() {
        // The command manager is shared through CommandContext, so history from an earlier test is
        // dropped before this tree is built.
        manager().clear();
        lobby = addStage(nullptr, "Lobby");
        roof = addStage(nullptr, "Roof");
        wing = addGroup(project->root, "Wing");
        east = addStage(wing, "East");
        inner = addGroup(wing, "Inner");
        // The layer types give the item cases both outcomes: General takes w2 from Walls, Walls
        // refuses g1, and General refuses the route's graph node.
        walls = addLayer(lobby, LayerType::Shape, "Walls");
        general = addLayer(lobby, LayerType::General, "General");
        route = addLayer(lobby, LayerType::Route, "Route");
        w1 = addItem<FakeGeometry>(walls, "w1");
        w2 = addItem<FakeGeometry>(walls, "w2");
        w3 = addItem<FakeGeometry>(walls, "w3");
        g1 = addItem<FakeModel>(general, "g1");
        node = addItem<GraphNodeItem>(route, "n1");
        frame();
    }
    // Leaves no command that concerns this tree in the shared manager once the tree is gone.
    ~HierarchyDropRules() override { manager().clear(); }
    static CommandManager& manager() { return CommandContext::Instance().manager; }
    // Queued commands are applied first and the frame runs after them, so the checks that follow
    // see the changed tree.
    void flush() {
        manager().flush();
        frame();
    }
    void undo() {
        // Undo is itself a command, so it needs the flush as well before the tree can be compared.
        manager().execute<Tulm::Studio::CommandUndo>();
        flush();
    }

    // The tree as text: groups in brackets, stages with their layers and items.
    std::string tree(const StageGroup* group) const {
        // Every member ends in a space, nested ones too, which is why an expected text reads
        // "Wing[Inner[] East() ] ". Layers end in ";" and items in ",", so Walls with its three
        // items becomes "Walls:w1,w2,w3,;". The order follows the lists, so a move within one
        // shows up.
        std::string text;
        for (const StageGroupable* member : group->members) {
            // A member marked as removed is no part of the tree, even while the list still holds
            // it.
            if (member->isRemoved()) {
                continue;
            }
            if (const StageGroup* sub = member->asStageGroup()) {
                text += sub->name + "[" + tree(sub) + "]";
            } else {
                text += member->name + "(";
                for (const Layer* layer : member->asStage()->layers) {
                    text += layer->name + ":";
                    for (const Item* item : layer->items) {
                        text += item->name + ",";
                    }
                    text += ";";
                }
                text += ")";
            }
            text += " ";
        }
        return text;
    }
    std::string tree() const { return tree(project->root); }

    Stage* lobby;
    Stage* roof;
    StageGroup* wing;
    Stage* east;
    StageGroup* inner;
    Layer* walls;
    Layer* general;
    Layer* route;
    Item* w1;
    Item* w2;
    Item* w3;
    Item* g1;
    Item* node;
};

// All cases run on the same tree and the same pointers, so an applied case has to be undone
// completely before the next one starts. A drop that undo restores only in part would also fail
// the cases after it.
TEST_F(HierarchyDropRules, DeliveredDropsAndTheirUndo) {
    const std::string before = tree();
    struct Case {
        const char* name;
        // The number passed to a drop is the position: -1 before, 0 onto, 1 after. A group takes
        // the stage at its end even with -1, as Roof dropped on Wing shows.
        std::function<bool(HierarchyDropRules&)> drop;
        bool applied;
        std::string after; // "" keeps the tree
    } cases[] = {
        {"a stage on a stage's middle band groups them",
         [](auto& f) { return HierarchyDrop::DropStage(f.roof, f.lobby, 0); }, true,
         "Wing[Inner[] East() ] StageGroup[Roof() Lobby(Walls:w1,w2,w3,;General:g1,;Route:n1,;) ] "},
        {"a stage before the stage above it", [](auto& f) { return HierarchyDrop::DropStage(f.roof, f.lobby, -1); },
         true, "Wing[Inner[] East() ] Roof() Lobby(Walls:w1,w2,w3,;General:g1,;Route:n1,;) "},
        {"a stage after the stage below it", [](auto& f) { return HierarchyDrop::DropStage(f.lobby, f.roof, 1); }, true,
         "Wing[Inner[] East() ] Roof() Lobby(Walls:w1,w2,w3,;General:g1,;Route:n1,;) "},
        {"a stage before the stage right below it stays",
         [](auto& f) { return HierarchyDrop::DropStage(f.lobby, f.roof, -1); }, false, ""},
        {"a stage onto a group goes to its end", [](auto& f) { return HierarchyDrop::DropStage(f.roof, f.wing, -1); },
         true, "Wing[Inner[] East() Roof() ] Lobby(Walls:w1,w2,w3,;General:g1,;Route:n1,;) "},
        {"a stage of a group before a stage of the root",
         [](auto& f) { return HierarchyDrop::DropStage(f.east, f.roof, -1); }, true,
         "Wing[Inner[] ] Lobby(Walls:w1,w2,w3,;General:g1,;Route:n1,;) East() Roof() "},
        {"a group onto a stage", [](auto& f) { return HierarchyDrop::DropStage(f.wing, f.lobby, 0); }, false, ""},
        {"a group into its own descendant", [](auto& f) { return HierarchyDrop::DropStage(f.wing, f.inner, 0); }, false,
         ""},
        {"a stage onto its own group", [](auto& f) { return HierarchyDrop::DropStage(f.east, f.wing, 0); }, false, ""},
        {"a layer after the last layer", [](auto& f) { return HierarchyDrop::DropLayer(f.walls, f.route, 1); }, true,
         "Wing[Inner[] East() ] Lobby(General:g1,;Route:n1,;Walls:w1,w2,w3,;) Roof() "},
        {"a layer above the layer right below it stays",
         [](auto& f) { return HierarchyDrop::DropLayer(f.walls, f.general, -1); }, false, ""},
        {"an item after another of its layer", [](auto& f) { return HierarchyDrop::DropItemOnItem(f.w1, f.w3, 1); },
         true, "Wing[Inner[] East() ] Lobby(Walls:w2,w3,w1,;General:g1,;Route:n1,;) Roof() "},
        {"an item into a layer that takes it", [](auto& f) { return HierarchyDrop::DropItemOnItem(f.w2, f.g1, -1); },
         true, "Wing[Inner[] East() ] Lobby(Walls:w1,w3,;General:w2,g1,;Route:n1,;) Roof() "},
        {"an item onto a layer row that takes it",
         [](auto& f) { return HierarchyDrop::DropItemOnLayer(f.w2, f.general); }, true,
         "Wing[Inner[] East() ] Lobby(Walls:w1,w3,;General:g1,w2,;Route:n1,;) Roof() "},
        {"an item between items of a layer that refuses it",
         [](auto& f) { return HierarchyDrop::DropItemOnItem(f.g1, f.w1, 1); }, false, ""},
        {"an item onto a layer row that refuses it",
         [](auto& f) { return HierarchyDrop::DropItemOnLayer(f.g1, f.walls); }, false, ""},
        {"a graph node between items of a layer that takes anything",
         [](auto& f) { return HierarchyDrop::DropItemOnItem(f.node, f.g1, 1); }, false, ""},
        {"a graph node onto another layer's row",
         [](auto& f) { return HierarchyDrop::DropItemOnLayer(f.node, f.general); }, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's step and its undo, so the count below belongs to this drop
        // alone.
        manager().clear();
        EXPECT_EQ(c.drop(*this), c.applied);
        // The drop reports at once whether it applies, but the tree is compared only after its
        // commands have run.
        flush();
        EXPECT_EQ(tree(), c.applied ? c.after : before);
        // One step even where a drop changes several things: grouping Roof with Lobby makes a
        // group and moves two stages. A refused drop must not leave a step either.
        EXPECT_EQ(manager().history().count(), c.applied ? 1 : 0);
        if (c.applied) {
            undo();
            EXPECT_EQ(tree(), before);
        }
    }
}

// The first argument is the dragged member, the second the target. Two stages allow all three
// positions, while a group as target allows only Into.
TEST_F(HierarchyDropRules, StageFlagsOfEveryPair) {
    EXPECT_EQ(HierarchyDrop::StageFlags(roof, lobby), HierarchyDrop::Into | HierarchyDrop::BeforeAfter);
    EXPECT_EQ(HierarchyDrop::StageFlags(inner, wing), 0); // already its direct member
    EXPECT_EQ(HierarchyDrop::StageFlags(roof, wing), HierarchyDrop::Into);
    EXPECT_EQ(HierarchyDrop::StageFlags(wing, roof), 0);
    // Inner lies inside Wing, so accepting this drop would make a group its own descendant.
    EXPECT_EQ(HierarchyDrop::StageFlags(wing, inner), 0);
    EXPECT_EQ(HierarchyDrop::StageFlags(lobby, lobby), 0);
}

} // namespace
