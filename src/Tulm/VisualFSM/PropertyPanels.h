#pragma once

namespace Tulm::VisualFSM {

class FSM;

// The properties pane's title: the kind icon and name of what the pane shows (the first selected component, or
// the machine itself). In a scratch text buffer.
const char* propertiesTitle(const FSM* fsm);

} // namespace Tulm::VisualFSM
