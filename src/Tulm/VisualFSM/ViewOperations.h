#pragma once

namespace Tulm::VisualFSM {

class FSM;
class FSMProject;
class NodeEditor;

// The canvas's view commands (View menu, "S", "F" and "R").

// Fits the view to every state of the machine, 64 units around them; a machine without states leaves it.
void focusOnScreen(NodeEditor& editor, const FSM& fsm);
// Centres the first selected state at zoom 1.5; a selected transition leaves the view.
void focusOnSelection(NodeEditor& editor, const FSMProject& project);
// Zoom 1, no panning.
void resetView(NodeEditor& editor);

} // namespace Tulm::VisualFSM
