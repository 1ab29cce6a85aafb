/*
 * Switches the project's current machine by plain pointer assignment, in either direction.
 */
#include "studio/fsm/CommandFSMSetCurrent.h"

#include "Tulm/VisualFSM/FSMProject.h"

namespace Tulm::VisualFSM {

bool CommandFSMSetCurrent::redo() {
    project->current = next;
    return true;
}

bool CommandFSMSetCurrent::undo() {
    project->current = previous;
    return true;
}

} // namespace Tulm::VisualFSM
