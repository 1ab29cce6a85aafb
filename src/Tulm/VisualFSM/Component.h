#pragma once

#include "Tulm/VisualFSM/Uuid.h"

#include <cstdint>
#include <string>

namespace Tulm::VisualFSM {

class FSM;
class FSMProject;
class State;
class Transition;

// The common part of a state machine (FSM), its states and its transitions: identity, name and where the object
// belongs. The project owns every component; containers elsewhere hold plain pointers. Main thread only.
class Component {
public:
    // Runtime marks in `editorFlags`, never stored.
    enum EditorFlags : int32_t {
        // The transition's link is being dragged off its output pin and is not drawn.
        LinkDragged = 2,
        // The next canvas frame of this FSM pushes every state's stored position to the canvas, then fits the view.
        PlaceNodes = 4,
        // Taken out of its FSM by a command; kept only so that undo can put it back.
        Removed = 8,
    };

    // `fsm` becomes the parent's FSM (none for an FSM).
    Component(FSMProject* project, Component* parent);
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual bool isFSM() const { return false; }
    virtual FSM* asFSM() { return nullptr; }
    virtual const FSM* asFSM() const { return nullptr; }
    virtual bool isState() const { return false; }
    virtual State* asState() { return nullptr; }
    virtual const State* asState() const { return nullptr; }
    virtual bool isTransition() const { return false; }
    virtual Transition* asTransition() { return nullptr; }
    virtual const Transition* asTransition() const { return nullptr; }
    // Copies this object into `target`, which must be of the same kind; false, changing nothing, otherwise.
    virtual bool copyTo(Component* target) { return false; }
    // The node canvas and the property panels draw through these; a component without a view draws nothing.
    virtual void renderNode() {}
    virtual void renderProperties() {}
    // -1 none, 0 FSM, 1 state, 2 transition.
    virtual int32_t kind() const { return -1; }

    Uuid uuid;
    // Within the project (FSMs) or the FSM (states and transitions, one id space); also the canvas id.
    int32_t id = -1;
    int32_t editorFlags = 0;
    // FSM or state name; a transition's trigger display name.
    std::string name;
    Component* parent = nullptr;
    FSMProject* project = nullptr;
    // The FSM a state or transition is part of; null for an FSM and while removed.
    FSM* fsm = nullptr;
};

} // namespace Tulm::VisualFSM
