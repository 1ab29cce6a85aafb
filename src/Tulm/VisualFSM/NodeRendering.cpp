// The canvas views of the model: a machine draws its states as nodes and its transitions as links, and turns the
// canvas's link gestures and node drags into edits, which the installed recorder makes undoable.
#include "Tulm/VisualFSM/EditRecorder.h"
#include "Tulm/VisualFSM/EditorCatalog.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/NodeEditor.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"
#include "Tulm/VisualFSM/Triggers.h"
#include "Tulm/VisualFSM/ViewOperations.h"

#include <imgui.h>

#include <vector>

namespace Tulm::VisualFSM {

namespace {

// ImGui's default packing reads alpha, blue, green, red from the high byte down, so 0xFF0000FF is
// opaque red and 0xFF00DDFF is a yellow with red 255, green 221 and blue 0.
constexpr ImU32 kInitialTitle = 0xFF00A551;
constexpr ImU32 kInitialTitleActive = 0xFF00B15A;
constexpr ImU32 kWhite = 0xFFFFFFFF;
constexpr ImU32 kTimeBasedLink = 0xFF00DDFF;
constexpr ImU32 kInvalidLink = 0xFF0000FF;
constexpr ImU32 kFlagLink = 0xFFFF6464;
const ImU32 kPinText = IM_COL32(74, 239, 47, 255); // (0.2902, 0.9373, 0.1843)
const ImU32 kTagValid = IM_COL32(102, 102, 102, 255);
const ImU32 kTagInvalid = IM_COL32(255, 0, 0, 255);

// The drag's nodes that left their states' places become one step, wherever the pointer was let go: the states'
// positions are what is saved.
void recordDrag(FSM& fsm, const NodeEditor& editor, EditRecorder* recorder) {
    // Both positions of a state are gathered before anything is written, so the recorder gets the
    // whole drag in one call. A node let go exactly where it started compares equal and adds no
    // move, and an id without a state is skipped.
    std::vector<StateMove> moves;
    for (int32_t id : editor.draggedNodes()) {
        State* state = fsm.findState(id);
        filament::math::float2 now;
        if (state && editor.nodeGridPosition(id, now) && now != state->position) {
            moves.push_back(StateMove{state, state->position, now});
        }
    }
    if (moves.empty()) {
        return;
    }
    if (recorder) {
        recorder->moveStates(moves);
        return;
    }
    for (const StateMove& move : moves) {
        move.state->position = move.next;
    }
}

} // namespace

// Edits are made after the canvas has closed its frame, because the gestures are not known before
// `end`. What they change therefore shows up in the next frame's submission.
void FSM::renderNode() {
    NodeEditor* editor = NodeEditor::current();
    if (!editor) {
        return;
    }
    const bool appearing = ImGui::IsWindowAppearing();
    if (appearing) {
        editor->paintBackground(2);
    }
    editor->setShownFSM(this);
    editor->begin();
    for (State* state : states) {
        // While the flag is set, the saved positions overwrite the canvas's own. Once it is
        // cleared the canvas position leads, and a drag comes back to the state through
        // recordDrag.
        if (editorFlags & PlaceNodes) {
            editor->setNodeGridPosition(state->id, state->position);
        }
        state->renderNode();
    }
    for (const auto& [link, transition] : transitions) {
        // A link being pulled off its pin is left out, so its old curve does not stay on screen
        // beside the gesture. The drop and create branches below clear the flag again.
        if (!(transition->editorFlags & LinkDragged)) {
            transition->renderNode();
        }
    }
    editor->end();
    // An appearing window keeps the flag for one more frame, so nodes are placed again before the
    // view is set. This has to follow `end`, since node dimensions are those of the last layout.
    if (!appearing && (editorFlags & PlaceNodes)) {
        editorFlags &= ~PlaceNodes;
        if (states.empty()) {
            resetView(*editor);
        } else {
            focusOnScreen(*editor, *this);
        }
    }

    EditRecorder* recorder = EditRecorder::current();
    if (editor->isNodeDragEnded()) {
        recordDrag(*this, *editor, recorder);
    }
    int32_t start = 0;
    if (editor->isLinkStarted(&start)) {
        // An occupied output pin hands over its transition instead of starting a new one. The free
        // pin finds none, so a drag from there leaves the existing links alone.
        if (Transition* dragged = findTransitionAtOutput(pinState(start), pinIndex(start))) {
            dragged->editorFlags |= LinkDragged;
            editor->clearLinkSelection(dragged->id);
        }
    }
    if (editor->isLinkDropped(&start, true)) {
        if (Transition* dropped = findTransitionAtOutput(pinState(start), pinIndex(start))) {
            // Cleared before the removal: a transition put back later with the flag still set
            // would be skipped by the drawing loop.
            dropped->editorFlags &= ~LinkDragged;
            editor->clearLinkSelection(dropped->id);
            recorder ? recorder->removeTransition(this, dropped) : detachTransition(dropped);
        }
    }
    int32_t end = 0;
    if (editor->isLinkCreated(&start, &end)) {
        // Dragged from an input to an output: the link still runs from the output.
        Link made = isInputPin(start) && !isInputPin(end) ? Link::fromPinIds(end, start) : Link::fromPinIds(start, end);
        // An ordered pair of states gets no second transition here. Dropping a link back on its
        // own target also counts as taken, because the moved transition itself holds the pair, so
        // that gesture records nothing.
        const bool pairTaken = findTransition(made.prevState, made.nextState) != nullptr;
        // With 3 to 5 on pin 0 of state 3, dragging that pin to 7 reconnects the transition if 3
        // to 7 is free. If it is taken, clearing the flag just brings the link back at 5.
        if (Transition* moved = findTransitionAtOutput(made.prevState, made.fromPin)) {
            moved->editorFlags &= ~LinkDragged;
            if (!pairTaken) {
                const Link previous = moved->link;
                if (recorder) {
                    recorder->reconnectTransition(this, moved, previous, made);
                } else {
                    unlinkTransition(moved, previous);
                    linkTransition(moved, made);
                }
            }
        } else if (!pairTaken) {
            int32_t id = 0;
            // No transition is made when no id can be taken. Unlike removal and reconnection, the
            // edit is done here first and the recorder is told afterwards.
            if (takeNextId(id)) {
                Transition* added = addTransition("", Uuid{}, id, made, nullptr);
                if (recorder) {
                    recorder->transitionAdded(this, added);
                }
            }
        }
    }

    // The project's selection is rebuilt from the canvas on each pass, so a change made to it
    // elsewhere lasts only if the canvas selection agrees. Ids that no longer name a component
    // drop out.
    if (project) {
        project->selection.clear();
        for (const std::vector<int32_t>* ids : {&editor->selectedNodes(), &editor->selectedLinks()}) {
            for (int32_t id : *ids) {
                if (Component* component = find(id)) {
                    project->selection.insert(component);
                }
            }
        }
    }
}

void State::renderNode() {
    NodeEditor* editor = NodeEditor::current();
    if (!editor) {
        return;
    }
    // These count the pushes made, so the pops at the end balance whichever of the two conditions
    // held.
    int colors = 0;
    int vars = 0;
    if (fsm && fsm->initialState == this) {
        editor->pushColor(NodeEditor::TitleBar, kInitialTitle);
        editor->pushColor(NodeEditor::TitleBarHovered, kInitialTitleActive);
        editor->pushColor(NodeEditor::TitleBarSelected, kInitialTitleActive);
        colors += 3;
    }
    // This reads the selection stored after the previous `end`, so the highlight follows a click
    // one frame later.
    if (project && project->selection.contains(this)) {
        editor->pushStyleVar(NodeEditor::NodeBorderThickness, 1.5f);
        editor->pushColor(NodeEditor::NodeOutline, kWhite);
        ++vars;
        ++colors;
    }
    ImGui::PushID(id);
    editor->beginNode(id);
    editor->nodeTitle(name);
    editor->inputPin(pinId(id, Link::kInputPin), NodeEditor::PinShape::TriangleFilled, "In", kPinText);
    // One output pin per outgoing transition, in pin order, then a free one after the last.
    int32_t largest = -1;
    // `connected` holds incoming transitions too, hence the test on prevState. A pin is compared
    // with the largest so far alone, so transitions sharing a pin must be adjacent.
    for (const Transition* transition : connected) {
        if (transition->link.prevState != id || transition->link.fromPin == largest) {
            continue;
        }
        editor->outputPin(pinId(id, transition->link.fromPin), NodeEditor::PinShape::CircleFilled, "Out", kPinText);
        largest = std::max(largest, transition->link.fromPin);
    }
    // Outgoing pins 0, 0 and 2 give output pins 0 and 2, then a free pin 3; gaps are not reused. A
    // state with no outgoing transition gets pin 0.
    editor->outputPin(pinId(id, largest + 1), NodeEditor::PinShape::CircleFilled, "Out", kPinText);
    const EditorCatalog& catalog = EditorCatalog::instance();
    for (const Runnable& runnable : runnables.items) {
        const RunnableDescription description = Runnable::describe(runnable, catalog);
        editor->nodeTag(description.text, description.validity == Runnable::NONE ? kTagValid : kTagInvalid);
    }
    editor->endNode();
    ImGui::PopID();

    editor->popStyleVar(vars);
    editor->popColor(colors);
}

void Transition::renderNode() {
    NodeEditor* editor = NodeEditor::current();
    if (!editor) {
        return;
    }
    const bool invalid = isInvalid();
    bool pushed = true;
    // The timed colour wins over the invalid one, and both win over the flag colour. Each
    // colouring branch pushes three colours, which the single popColor(3) below relies on.
    if (isAuto || invalid) {
        const ImU32 color = isAuto ? kTimeBasedLink : kInvalidLink;
        editor->pushColor(NodeEditor::Link, color);
        editor->pushColor(NodeEditor::LinkHovered, color);
        editor->pushColor(NodeEditor::LinkSelected, kWhite);
    } else if (name == kTriggerCheckFlags) {
        editor->pushColor(NodeEditor::Link, kFlagLink);
        editor->pushColor(NodeEditor::LinkHovered, kFlagLink);
        editor->pushColor(NodeEditor::LinkSelected, kWhite);
    } else {
        pushed = false;
    }
    // The states were submitted before the transitions, so the pins at both ends are already known
    // to the canvas.
    editor->link(id, link.fromPinId(), link.toPinId());
    if (pushed) {
        editor->popColor(3);
    }
}

} // namespace Tulm::VisualFSM
