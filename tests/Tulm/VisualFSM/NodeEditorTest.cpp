// The node canvas on a headless UI: panning with the middle button and with Alt and the left one, zoom about a
// point, click and box selection, node drags and the three link gestures.
#include "Tulm/UI/HeadlessUI.h"
#include "Tulm/VisualFSM/Link.h"
#include "Tulm/VisualFSM/NodeEditor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tulm::VisualFSM;
using filament::math::float2;

namespace {

class NodeEditorCanvas : public ::testing::Test {
protected:
    NodeEditorCanvas() {
        editor.setPanModifier(&ui.io().KeyAlt);
        editor.setNodeGridPosition(101, {100, 100});
        editor.setNodeGridPosition(102, {400, 100});
    }

    // Two nodes, each with an input and an output pin, and a link from 101's output to 102's input.
    std::function<void()> body() {
        return HeadlessUI::inWindow("canvas", ImVec2(700, 500), [this] {
            editor.begin();
            for (int32_t id : {101, 102}) {
                editor.beginNode(id);
                editor.nodeTitle(id == 101 ? "Start" : "Idle");
                editor.inputPin(pinId(id, Link::kInputPin), NodeEditor::PinShape::TriangleFilled, "In", 0xFFFFFFFF);
                editor.outputPin(pinId(id, 0), NodeEditor::PinShape::CircleFilled, "Out", 0xFFFFFFFF);
                editor.nodeTag("Set Active (true)", 0xFF666666);
                editor.endNode();
            }
            if (linked) {
                editor.link(103, pinId(101, 0), pinId(102, Link::kInputPin));
            }
            editor.end();
            int32_t a = 0;
            int32_t b = 0;
            if (editor.isLinkStarted(&a)) {
                started.push_back(a);
            }
            if (editor.isLinkDropped(&a)) {
                dropped.push_back(a);
            }
            if (editor.isLinkCreated(&a, &b)) {
                created.push_back({a, b});
            }
            if (editor.isNodeDragEnded()) {
                dragsEnded.push_back(editor.draggedNodes());
            }
        });
    }

    // Where a pin of a node is on the screen, from the node's layout.
    ImVec2 outputPin(int32_t node) const {
        const float2 p = editor.nodePosition(node);
        const ImVec2 d = editor.nodeDimensions(node);
        return editor.gridToScreen(ImVec2(p.x + d.x, p.y)) + ImVec2(0, pinY(node) * editor.zoom());
    }
    ImVec2 inputPin(int32_t node) const {
        const float2 p = editor.nodePosition(node);
        return editor.gridToScreen(ImVec2(p.x, p.y)) + ImVec2(0, inputY() * editor.zoom());
    }
    // The title bar, the padding, then the rows: the input row first, the output row after it.
    float inputY() const {
        const float font = ImGui::GetFontSize();
        return font + 2 * 8 + 8 + font * 0.5f;
    }
    float pinY(int32_t) const { return inputY() + ImGui::GetFontSize() + 4; }
    ImVec2 nodeCentre(int32_t node) const {
        const float2 p = editor.nodePosition(node);
        return editor.gridToScreen(ImVec2(p.x, p.y) + editor.nodeDimensions(node) * 0.5f);
    }

    void middleDrag(ImVec2 from, ImVec2 to) {
        ui.io().MousePos = from;
        ui.frame(body());
        ui.io().MouseDown[2] = true;
        ui.frame(body());
        for (int i = 1; i <= 4; ++i) {
            ui.io().MousePos = from + (to - from) * (float(i) / 4.0f);
            ui.frame(body());
        }
        ui.io().MouseDown[2] = false;
        ui.frame(body());
    }

    HeadlessUI ui;
    NodeEditor editor;
    bool linked = true;
    std::vector<int32_t> started;
    std::vector<int32_t> dropped;
    std::vector<std::pair<int32_t, int32_t>> created;
    std::vector<std::vector<int32_t>> dragsEnded;
};

} // namespace

TEST_F(NodeEditorCanvas, LaysNodesOutAtLeastOneHundredWide) {
    ui.frame(body());
    const ImVec2 d = editor.nodeDimensions(101);
    EXPECT_GE(d.x, NodeEditor::kMinContentWidth + 16);
    EXPECT_GT(d.y, 3 * ImGui::GetFontSize());
    EXPECT_FALSE(editor.mouseInside()); // the mouse starts outside the window
    EXPECT_GT(editor.canvasSize().x, 600.0f);
}

TEST_F(NodeEditorCanvas, MiddleAndAltLeftPanAndLeaveTheNodesWhereTheyAre) {
    ui.frame(body());
    const ImVec2 empty(300, 400);
    middleDrag(empty, empty + ImVec2(40, -20));
    EXPECT_FLOAT_EQ(editor.panning().x, 40);
    EXPECT_FLOAT_EQ(editor.panning().y, -20);

    editor.setZoom(2.0f);
    ui.io().KeyAlt = true;
    ui.drag(nodeCentre(101), nodeCentre(101) + ImVec2(20, 10), 4, body());
    ui.io().KeyAlt = false;
    // At zoom 2 the view moves half as far in grid units; the node under the drag stays and nothing is selected.
    EXPECT_FLOAT_EQ(editor.panning().x, 50);
    EXPECT_FLOAT_EQ(editor.panning().y, -15);
    EXPECT_EQ(editor.nodePosition(101), float2(100, 100));
    EXPECT_TRUE(editor.selectedNodes().empty());
}

TEST_F(NodeEditorCanvas, ZoomKeepsThePointUnderThePivotAndStaysInItsRange) {
    ui.frame(body());
    const ImVec2 pivot(250, 180);
    const ImVec2 under = editor.screenToGrid(pivot);
    for (float zoom : {2.0f, 0.5f, 7.5f}) {
        editor.setZoom(zoom, pivot);
        EXPECT_FLOAT_EQ(editor.zoom(), zoom);
        EXPECT_NEAR(editor.screenToGrid(pivot).x, under.x, 1e-3);
        EXPECT_NEAR(editor.screenToGrid(pivot).y, under.y, 1e-3);
    }
    editor.setZoom(50.0f, pivot);
    EXPECT_FLOAT_EQ(editor.zoom(), NodeEditor::kMaxZoom);
    editor.setZoom(0.01f, pivot);
    EXPECT_FLOAT_EQ(editor.zoom(), NodeEditor::kMinZoom);
    EXPECT_NEAR(editor.screenToGrid(pivot).x, under.x, 1e-2);
}

TEST_F(NodeEditorCanvas, ClicksAndBoxesSelectNodesAndLinks) {
    ui.frame(body());
    ui.click(nodeCentre(102), body());
    EXPECT_EQ(editor.selectedNodes(), std::vector<int32_t>{102});

    // A box from empty space over both nodes and the link between them.
    const ImVec2 from = editor.gridToScreen(ImVec2(60, 60));
    const ImVec2 to = editor.gridToScreen(ImVec2(700, 300));
    ui.drag(from, to, 4, body());
    EXPECT_EQ(editor.selectedNodes(), (std::vector<int32_t>{101, 102}));
    EXPECT_EQ(editor.selectedLinks(), std::vector<int32_t>{103});

    // A click on empty space clears it; one on the link's middle selects the link alone.
    ui.click(ImVec2(650, 450), body());
    EXPECT_TRUE(editor.selectedNodes().empty());
    EXPECT_TRUE(editor.selectedLinks().empty());
    const ImVec2 a = outputPin(101);
    const ImVec2 b = inputPin(102);
    ui.click((a + b) * 0.5f, body());
    EXPECT_EQ(editor.selectedLinks(), std::vector<int32_t>{103});
    // A link that is no longer drawn is no longer selected.
    linked = false;
    ui.frame(body());
    EXPECT_TRUE(editor.selectedLinks().empty());
}

TEST_F(NodeEditorCanvas, DraggingANodeMovesItInGridUnits) {
    editor.setZoom(2.0f);
    ui.frame(body());
    ui.drag(nodeCentre(101), nodeCentre(101) + ImVec2(60, 20), 3, body());
    EXPECT_EQ(editor.nodePosition(101), float2(130, 110));
    EXPECT_EQ(editor.nodePosition(102), float2(400, 100));
    EXPECT_EQ(editor.selectedNodes(), std::vector<int32_t>{101});
}

TEST_F(NodeEditorCanvas, ReportsTheEndOfANodeDragWhereverThePointerIsLetGo) {
    ui.frame(body());
    // One long move in a frame, then the button let go after a move on, read in the same frame, far past where the
    // node was (what a slow frame sees of a fast drag): the node ends under the pointer.
    const ImVec2 from = nodeCentre(101);
    ui.mouse(from, true);
    ui.frame(body());
    ui.mouse(from + ImVec2(100, 60), true);
    ui.frame(body());
    EXPECT_TRUE(dragsEnded.empty()) << "reported while the button is down";
    ui.mouse(from + ImVec2(250, 150), false);
    ui.frame(body());
    ASSERT_EQ(dragsEnded, (std::vector<std::vector<int32_t>>{{101}}));
    EXPECT_EQ(editor.nodePosition(101), float2(350, 250));
    ui.frame(body());
    EXPECT_FALSE(editor.isNodeDragEnded()) << "reported once";

    // With Ctrl both nodes are selected: a drag of one moves both and ends as one.
    ui.click(nodeCentre(102), body());
    ui.io().KeyCtrl = true;
    ui.click(nodeCentre(101), body());
    ui.io().KeyCtrl = false;
    dragsEnded.clear();
    ui.drag(nodeCentre(102), nodeCentre(102) + ImVec2(-50, 20), 2, body());
    EXPECT_EQ(dragsEnded, (std::vector<std::vector<int32_t>>{{102, 101}}));
    EXPECT_EQ(editor.nodePosition(101), float2(300, 270));
    EXPECT_EQ(editor.nodePosition(102), float2(350, 120));

    // A link drag and a pan end no node drag.
    dragsEnded.clear();
    linked = false;
    ui.frame(body());
    ui.drag(outputPin(101), inputPin(102), 3, body());
    middleDrag(ImVec2(650, 60), ImVec2(600, 80));
    EXPECT_EQ(created.size(), 1u);
    EXPECT_TRUE(dragsEnded.empty());
}

TEST_F(NodeEditorCanvas, ReportsLinksStartedDroppedAndCreated) {
    linked = false;
    ui.frame(body());
    ui.drag(outputPin(101), inputPin(102), 4, body());
    EXPECT_EQ(started, std::vector<int32_t>{pinId(101, 0)});
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0], std::make_pair(pinId(101, 0), pinId(102, Link::kInputPin)));
    EXPECT_TRUE(dropped.empty());

    // From an input pin to an output pin: reported in the order dragged.
    ui.drag(inputPin(101), outputPin(102), 4, body());
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1], std::make_pair(pinId(101, Link::kInputPin), pinId(102, 0)));

    // Onto nothing, or onto a pin of the same kind: dropped.
    ui.drag(outputPin(101), ImVec2(600, 450), 4, body());
    ui.drag(outputPin(101), outputPin(102), 4, body());
    EXPECT_EQ(dropped, (std::vector<int32_t>{pinId(101, 0), pinId(101, 0)}));
    EXPECT_EQ(created.size(), 2u);
    // No drag moved a node.
    EXPECT_EQ(editor.nodePosition(101), float2(100, 100));
}

TEST_F(NodeEditorCanvas, PaintsItsBackgroundOverTheNodesForTheFramesAsked) {
    ui.frame(body());
    auto commandsOfCanvas = [] {
        const ImGuiWindow* child = nullptr;
        for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (window->ParentWindow && std::string(window->Name).find("node.editor") != std::string::npos) {
                child = window;
            }
        }
        return child ? child->DrawList->VtxBuffer.Size : 0;
    };
    const int normal = commandsOfCanvas();
    editor.paintBackground(2);
    ui.frame(body());
    const int painted = commandsOfCanvas();
    ui.frame(body());
    ui.frame(body());
    EXPECT_GT(painted, normal);
    EXPECT_EQ(commandsOfCanvas(), normal);
}
