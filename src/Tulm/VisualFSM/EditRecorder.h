#pragma once

#include "Tulm/VisualFSM/Link.h"

#include <math/vec2.h>

#include <vector>

namespace Tulm::VisualFSM {

class FSM;
class FSMProject;
class State;
class Transition;

// A state's node dragged from `previous` to `next`.
struct StateMove {
    State* state = nullptr;
    filament::math::float2 previous;
    filament::math::float2 next;
};

// Where the canvas and the property panels send the edits that must be undoable. The editor installs one that
// queues its commands; without one an edit is made at once and cannot be undone. Main thread only.
class EditRecorder {
public:
    virtual ~EditRecorder() = default;

    static EditRecorder* current();
    static void install(EditRecorder* recorder);

    // A transition the canvas has just added with FSM::addTransition.
    virtual void transitionAdded(FSM* fsm, Transition* transition) = 0;
    virtual void removeTransition(FSM* fsm, Transition* transition) = 0;
    virtual void reconnectTransition(FSM* fsm, Transition* transition, const Link& previous, const Link& next) = 0;
    // The nodes one drag moved, as one step.
    virtual void moveStates(const std::vector<StateMove>& moves) = 0;
    // Removes a machine; when it is the current one, `next` becomes current in the same step.
    virtual void removeFSM(FSMProject* project, FSM* fsm, FSM* next) = 0;
};

} // namespace Tulm::VisualFSM
