/*
 * Builds the shared name lists once and searches them front to back.
 */
#include "Tulm/VisualFSM/EditorCatalog.h"

#include <algorithm>

namespace Tulm::VisualFSM {

const EditorCatalog& EditorCatalog::instance() {
    // The three lists fill methods, animations and triggers in the order the header declares them,
    // so moving a member there means moving its list here.
    static const EditorCatalog catalog{
        {"Set Active", "Play Animation", "Fade", "Set Opacity", "Set Auto-Rotate", "Set Flag", "Unset Flag",
         "Navigate To"},
        {"Idle", "Appearance", "Looping", "Action", "A_Looping", "Disappearance", "In_CR"},
        {"Wait For Seconds", "Check Flags", "Beginning", "Entered Rendering Range", "Entered Action Range",
         "Entered Custom Range", "Exited Rendering Range", "Exited Action Range", "Exited Custom Range", "On Tapped",
         "On Untapped"},
    };
    return catalog;
}

bool EditorCatalog::hasMethod(std::string_view name) const {
    return std::find(methods.begin(), methods.end(), name) != methods.end();
}

int EditorCatalog::triggerPosition(std::string_view name) const {
    const auto found = std::find(triggers.begin(), triggers.end(), name);
    // "Check Flags" gives 1; "check flags" gives -1.
    return found == triggers.end() ? -1 : int(found - triggers.begin());
}

} // namespace Tulm::VisualFSM
