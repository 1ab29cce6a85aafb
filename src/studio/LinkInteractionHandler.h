#pragma once

#include "studio/InteractionHandler.h"

namespace Tulm::Studio::IntegrationUI {

class Item;

// The link tool's pointer mode: it keeps the node a link starts from and the node under the pointer. Live while the
// link tool is current, space is up and something is selected. Main thread only.
class LinkInteractionHandler : public InteractionHandler {
public:
    explicit LinkInteractionHandler(Tulm::Context* context);

    // Forgets the pending link and the hover state.
    void reset();
    // Escape in the link tool: resets the handler (when there is one), then the select tool, applied.
    static void cancel(LinkInteractionHandler* handler);

    Item* pending = nullptr;
    Item* hovered = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
