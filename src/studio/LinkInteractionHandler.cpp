/*
 * Sets up the test for whether link mode is live, asked anew through the context at each call, and
 * ends the mode; cancelling switches to the select tool even without a handler.
 */
#include "studio/LinkInteractionHandler.h"

#include "studio/ToolAction.h"

namespace Tulm::Studio::IntegrationUI {

LinkInteractionHandler::LinkInteractionHandler(Tulm::Context* context) : InteractionHandler(context) {
    enabled = [context] { return IsLinkModeLive(context); };
}

void LinkInteractionHandler::reset() {
    pending = nullptr;
    hovered = nullptr;
}

void LinkInteractionHandler::cancel(LinkInteractionHandler* handler) {
    if (handler) {
        handler->reset();
    }
    SelectTool();
}

} // namespace Tulm::Studio::IntegrationUI
