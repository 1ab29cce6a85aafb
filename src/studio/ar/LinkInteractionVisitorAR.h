#pragma once

#include "studio/editing/LinkInteractionVisitor.h"

#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Locatable;

// The AR links of the link mode, by what comes first in the selection: an object with a custom range is offered
// the semantic-area geometries of its stage that hold it (a tap sets or clears the range of every selected object
// that has one); a model, video or audio item is offered the courses of its stage's tours (a tap adds the selected
// models to the course or takes them out); a course is offered the models, videos and audio items of its stage's
// object layers (a tap toggles the one tapped). Links are written directly, not as commands. Main thread only.
class LinkInteractionVisitorAR : public LinkInteractionVisitor {
public:
    using LinkInteractionVisitor::LinkInteractionVisitor;

    // Collects the candidates itself: the walk goes no further.
    bool visitProject(Project& project) override;
    void link() override;
    void draw(Tulm::SceneVisitor* visitor) override;
    void reset() override { candidates.clear(); }

    std::vector<Locatable*> candidates;

private:
    void offer(Locatable* candidate);
};

} // namespace Tulm::Studio::IntegrationUI
