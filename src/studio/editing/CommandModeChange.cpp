/*
 * Writes the interaction mode in the global context, the new one on redo and the old one on undo,
 * and reports success even when a negative mode leaves it unchanged.
 */
#include "studio/editing/CommandModeChange.h"

#include "studio/core/GlobalContext.h"
#include "studio/commands/CommandText.h"
#include "studio/commands/GeometryIcons.h"

namespace Tulm::Studio::IntegrationUI {

const char* CommandModeChange::name() const {
    return commandText("Change Mode");
}

const char* CommandModeChange::icon() const {
    return GeometryIcon::VertexMove;
}

bool CommandModeChange::redo() {
    if (newMode >= 0) {
        GlobalContext::Instance()->interactionMode = newMode;
    }
    return true;
}

bool CommandModeChange::undo() {
    if (oldMode >= 0) {
        GlobalContext::Instance()->interactionMode = oldMode;
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
