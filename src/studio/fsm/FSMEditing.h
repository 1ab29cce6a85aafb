#pragma once

#include <string_view>

namespace Tulm::Studio {
class CommandManager;
} // namespace Tulm::Studio

namespace Tulm::VisualFSM {

class FSM;
class FSMProject;
class State;

// The composite edits of the state-machine editor. Each queues its commands on the given manager (the editor's
// own, `commandManager`) as one undo step; what is executed takes effect at the manager's next flush. Main
// thread only.

inline constexpr const char* kCommandManagerName = "VisualFSM";

// The state-machine editor's command manager: the command context's "VisualFSM" one, with its own history over
// the shared pool.
Studio::CommandManager& commandManager();

// A new state with the machine's next id, its node at the mouse; null when the mouse is not over the canvas
// showing this machine (or the ids are used up). Recorded as done.
State* addStateAtCursor(Studio::CommandManager& commands, FSM* fsm, std::string_view name);
// Takes a state out of its machine. When it is the initial state, the state before it (the one after, for the
// first) takes over; a machine left without states keeps it.
void removeState(Studio::CommandManager& commands, State* state);
// Removes the canvas selection: every selected state with every transition that starts or ends at it, and every
// selected transition, each once; the initial state passes only to a state that stays. Empties the selection.
void deleteSelection(Studio::CommandManager& commands, FSMProject* project);

} // namespace Tulm::VisualFSM
