#pragma once

namespace Tulm::VisualFSM {

class FSMProject;

// The FSM switcher over the canvas's top-left corner: the current machine's name with a list of the others to
// switch to and "Create New FSM..", or a "Create New FSM" button while the project has no machine of the user's.
// Switching is not undoable; creating is. Main thread only, inside the canvas pane.
void renderHierarchy(FSMProject& project);

} // namespace Tulm::VisualFSM
