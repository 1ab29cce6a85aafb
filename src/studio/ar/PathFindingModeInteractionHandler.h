#pragma once

#include "studio/editing/InteractionHandler.h"

#include <math/vec3.h>

namespace Tulm::Studio::IntegrationUI {

class PathFinderContext;
class Project;

// The path-finding tool (tool 100): while it is current and space is up, a tap on the current stage's floor sets
// the start of the route to test, the next tap its end (SPACE or an end's button in the panel chooses which the
// next tap sets), and every view draws the last route found, per stage, with pins at both ends. A drag is left to
// the camera. Main thread only.
class PathFindingModeInteractionHandler : public InteractionHandler {
public:
    // Pointer enter, move and leave, and taps.
    static constexpr uint32_t AcceptedKinds = 0x101F;

    explicit PathFindingModeInteractionHandler(Tulm::Context* context);
    ~PathFindingModeInteractionHandler() override;

    // Hands a tap of this frame to the current project's path finder.
    void update() override;
    // The hover pin, the route and the two ends.
    void accept(Tulm::SceneVisitor& visitor, float dt) override;

    // The path finder of the current project's AR appendix; null without one.
    static PathFinderContext* currentContext();

    filament::math::double3 hoverPoint{0.0};
    filament::math::double3 tapPoint{0.0};
    bool hoverValid = false;
    bool tapValid = false;

protected:
    void onHoverEnter(Tulm::PickContext& context) override { hover(context); }
    void onHoverMove(Tulm::PickContext& context) override { hover(context); }
    void onTap(Tulm::PickContext& context) override;

private:
    void hover(Tulm::PickContext& context);
};

} // namespace Tulm::Studio::IntegrationUI
