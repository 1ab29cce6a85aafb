// The node panels: transit-type defaults, removing a joint from the panel as one undoable step, the joint
// picker's candidates, and the multi-selection writes.
#include "studio/panels/EditableGraphNodeItem.h"

#include "studio/panels/EditableGraphNodeItemMultiple.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/GraphNodeItem.h"

#include "Tulm/UI/HeadlessUI.h"
#include "Tulm/UI/Icons.h"
#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentTree;

namespace {

// Exercises the functions behind the node panels and, for the removal of a joint, the drawn panel
// itself. Edits of transit type and weight go straight into the nodes and are checked through
// their values and pendingFlags. Removing a joint goes through the shared command manager instead,
// so it takes effect only at flush() and can be undone; TearDown() empties that manager for the
// next test.
class EditableGraphNode : public TreeFixture {
protected:
    void TearDown() override { manager().clear(); }
    static Tulm::Studio::CommandManager& manager() { return CommandContext::Instance().manager; }

    GraphNodeItem* node(Layer* layer, int32_t type, const char* name) {
        GraphNodeItem* n = addItem<GraphNodeItem>(layer, name);
        n->transitType = type;
        return n;
    }
};

} // namespace

TEST_F(EditableGraphNode, TransitTypeDefaults) {
    struct Case {
        int32_t type;
        int32_t constraint;
        float weight;
        // The complete expected flag set: it is compared with equality, so an extra bit fails as
        // well as a missing one.
        uint32_t bits;
    } steps[] = {
        {6, 2, 10.0f, GraphNodeItem::TransitChanged | GraphNodeItem::TransitTypeChanged | GraphNodeItem::WeightChanged},
        {5, 2, 10.0f, GraphNodeItem::TransitChanged}, // the defaults change nothing more
        {2, 3, 1.0f, GraphNodeItem::TransitChanged | GraphNodeItem::TransitTypeChanged | GraphNodeItem::WeightChanged},
        {1, 0, 1.0f, GraphNodeItem::TransitChanged | GraphNodeItem::TransitTypeChanged},
        {0, 3, 1.0f, GraphNodeItem::TransitChanged | GraphNodeItem::TransitTypeChanged},
    };
    // All steps run on this one node, in order, each starting from the values the last one left.
    // Type 5 keeps the 2 and 10 set by type 6, and type 1 keeps the weight 1 from type 2, so no
    // WeightChanged is expected there.
    GraphNodeItem* gate = node(addLayer(addStage(), LayerType::Route), 2, "Gate");
    gate->transitConstraintType = 3;
    gate->weight = 1.0f;
    for (const Case& c : steps) {
        SCOPED_TRACE(c.type);
        gate->pendingFlags = 0;
        ApplyTransitType(*gate, c.type);
        EXPECT_EQ(gate->transitType, c.type);
        EXPECT_EQ(gate->transitConstraintType, c.constraint);
        EXPECT_EQ(gate->weight, c.weight);
        EXPECT_EQ(gate->pendingFlags, c.bits);
    }
}

TEST_F(EditableGraphNode, RemovingAJointIsOneStepAndUndoBringsItsWeightsBack) {
    Layer* ground = addLayer(addStage(), LayerType::Route);
    Layer* upper = addLayer(addStage(), LayerType::Route);
    GraphNodeItem* lift = node(ground, 6, "Lift");
    GraphNodeItem* liftUp = node(upper, 6, "Lift 2");
    // Each side holds its own weight. They differ so that an undo that copied one side's weight to
    // both would be caught.
    lift->joints.emplace(liftUp, 2.5f);
    liftUp->joints.emplace(lift, 4.0f);
    frame();

    HeadlessUI ui;
    EditableGraphNodeItem panel;
    ImGuiID remove = 0;
    auto draw = HeadlessUI::inWindow("panel", ImVec2(400, 900), [&] {
        // The same icon can appear once per joint, so the button's id is scoped by the joined
        // node's id. The test builds the same scope, inside the window, to find the button for
        // liftUp.
        ImGui::PushID(liftUp->id);
        remove = ImGui::GetID(Tulm::Icons::Remove);
        ImGui::PopID();
        panel.render(lift, false);
    });
    ui.frame(draw);
    const ImVec2 at = ui.locate(remove, ImVec2(0, 0), ImVec2(400, 900), draw);
    ASSERT_GE(at.x, 0);
    ui.click(at, draw);
    EXPECT_EQ(lift->joints.size(), 1u) << "the removal waits for the flush";
    manager().flush();
    EXPECT_TRUE(lift->joints.empty());
    EXPECT_TRUE(liftUp->joints.empty());
    // The joint is taken from both nodes, yet there is one history entry, so a single undo
    // restores both sides.
    EXPECT_EQ(manager().history().count(), 1);

    manager().execute<Tulm::Studio::CommandUndo>();
    manager().flush();
    ASSERT_TRUE(lift->joints.contains(liftUp));
    ASSERT_TRUE(liftUp->joints.contains(lift));
    EXPECT_EQ(lift->joints.at(liftUp), 2.5f);
    EXPECT_EQ(liftUp->joints.at(lift), 4.0f);
}

// Sharing a stage is no obstacle, only sharing a layer. The nodes left out are one in the same
// layer, one of another type, one already joined and one removed.
TEST_F(EditableGraphNode, PickerOffersOtherLayersOfTheSameTypeNotYetJoined) {
    Stage* first = addStage();
    Layer* ground = addLayer(first, LayerType::Route);
    Layer* second = addLayer(first, LayerType::Route);
    Layer* upper = addLayer(addStage(), LayerType::Route);
    GraphNodeItem* lift = node(ground, 6, "Lift");
    node(ground, 6, "same layer");
    GraphNodeItem* sameStage = node(second, 6, "other layer, same stage");
    GraphNodeItem* above = node(upper, 6, "above");
    node(upper, 7, "stairs");
    GraphNodeItem* joined = node(upper, 6, "joined");
    GraphNodeItem* gone = node(upper, 6, "removed");
    gone->setRemoved(true);
    lift->joints.emplace(joined, 1.0f);
    joined->joints.emplace(lift, 1.0f);

    // The vectors are compared in order, so the candidates must also come in the order of the
    // tree.
    const std::vector<GraphNodeItem*> expected{sameStage, above};
    EXPECT_EQ(JointCandidates(*project, *lift), expected);
}

TEST_F(EditableGraphNode, MultiplePanelWritesOnlyWhereValuesDiffer) {
    Layer* route = addLayer(addStage(), LayerType::Route);
    GraphNodeItem* a = node(route, 6, "a");
    GraphNodeItem* b = node(route, 2, "b");
    project->selection().Assign({a, b});
    frame();
    EditableGraphNodeItemMultiple panel;
    panel.sync(project);
    ASSERT_EQ(panel.nodes.size(), 2u);
    // The types 6 and 2 differ, so the picker stands at index 0, the "*" entry.
    EXPECT_EQ(panel.typeIndex, 0);
    EXPECT_EQ(panel.weight, 1.0f);
    // Cleared so that the flags checked below can come only from the calls that follow.
    a->pendingFlags = b->pendingFlags = 0;
    panel.applyType(0); // "*"
    EXPECT_EQ(a->transitType, 6);
    EXPECT_EQ(b->transitType, 2);
    // Index 0 is taken by "*", so a transit type sits at its own number plus one.
    panel.applyType(6 + 1);
    EXPECT_EQ(b->transitType, 6);
    EXPECT_EQ(a->pendingFlags, 0u) << "already an elevator";
    EXPECT_EQ(b->pendingFlags, GraphNodeItem::TransitChanged) << "no constraint or weight defaults here";
    a->weight = 3.0f;
    panel.applyWeight(3.0f);
    EXPECT_EQ(b->weight, 3.0f);
    // Node a already had the weight 3, so it must not be marked as changed, while b is written.
    EXPECT_EQ(a->pendingFlags & GraphNodeItem::WeightChanged, 0u);
}
