/*
 * Moves the canvas view by setting the editor's zoom and panning from node positions and sizes.
 * Panning is in canvas units, so half the canvas size is divided by the zoom before a centre is
 * subtracted from it.
 */
#include "Tulm/VisualFSM/ViewOperations.h"

#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/NodeEditor.h"
#include "Tulm/VisualFSM/State.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

namespace Tulm::VisualFSM {

namespace {

ImVec2 toImVec2(filament::math::float2 v) {
    return ImVec2(v.x, v.y);
}

} // namespace

void focusOnScreen(NodeEditor& editor, const FSM& fsm) {
    if (fsm.states.empty()) {
        return;
    }
    // Inverted limits, so the first state replaces all four.
    ImVec2 min(FLT_MAX, FLT_MAX);
    ImVec2 max(-FLT_MAX, -FLT_MAX);
    for (const State* state : fsm.states) {
        const ImVec2 p = toImVec2(editor.nodePosition(state->id));
        const ImVec2 d = editor.nodeDimensions(state->id);
        min = ImVec2(std::min(min.x, p.x), std::min(min.y, p.y));
        max = ImVec2(std::max(max.x, p.x + d.x), std::max(max.y, p.y + d.y));
    }
    // The margin also keeps the box from having zero width or height, which the ratio below
    // divides by.
    min -= ImVec2(64, 64);
    max += ImVec2(64, 64);
    const ImVec2 canvas = editor.canvasSize();
    const ImVec2 box = max - min;
    if (canvas.x <= 0 || canvas.y <= 0) {
        return;
    }
    // The tighter axis decides: a box of 800 by 200 on a canvas of 400 by 400 compares 4 with 1,
    // so the width gives zoom 0.5.
    editor.setZoom(box.x / box.y > canvas.x / canvas.y ? canvas.x / box.x : canvas.y / box.y);
    // With the zoom the canvas allows, so the box's centre lands on the canvas's even when the zoom was held.
    editor.setPanning(canvas * 0.5f / editor.zoom() - (min + max) * 0.5f);
}

void focusOnSelection(NodeEditor& editor, const FSMProject& project) {
    if (project.selection.empty()) {
        return;
    }
    const Component* first = *project.selection.begin();
    if (!first->isState()) {
        return;
    }
    const ImVec2 p = toImVec2(editor.nodePosition(first->id));
    const ImVec2 d = editor.nodeDimensions(first->id);
    editor.setZoom(1.5f);
    // A canvas 600 wide shows 400 units at 1.5; a state centred at x = 50 gets panning 200 - 50 =
    // 150.
    editor.setPanning(editor.canvasSize() * 0.5f / 1.5f - (p + d * 0.5f));
}

void resetView(NodeEditor& editor) {
    editor.setZoom(1.0f);
    editor.setPanning(ImVec2(0, 0));
}

} // namespace Tulm::VisualFSM
