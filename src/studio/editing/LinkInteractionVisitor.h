#pragma once

#include "studio/document/Project.h"

namespace Tulm {
class SceneVisitor;
}

namespace Tulm::Studio::IntegrationUI {

class LinkInteractionHandler;

// Decides for the link mode what can be linked to the selection, how the marks look and what a tap does. The
// project walk collects its candidates into the handler's hoverables. Main thread only.
class LinkInteractionVisitor : public ProjectVisitor {
public:
    explicit LinkInteractionVisitor(LinkInteractionHandler* handler) : handler(handler) {}

    // Applies the operation to the handler's target.
    virtual void link() {}
    // Draws the marks of the candidates into the visited screen's draw list.
    virtual void draw(Tulm::SceneVisitor* visitor) {}
    // Forgets the candidates.
    virtual void reset() {}

protected:
    LinkInteractionHandler* handler;
};

} // namespace Tulm::Studio::IntegrationUI
