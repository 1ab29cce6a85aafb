#pragma once

#include "Tulm/Plan/StateHandler.h"

namespace Tulm::Studio {
class GlobalContext;
}

namespace Tulm::Studio::IntegrationUI {

// The editor's plan state: the tool from the global context, the modifiers and the Space key from the engine's
// input state. On Linux the command modifier is Ctrl and the option modifier Alt. Main thread only.
class PlanStateHandler : public Tulm::Plan::StateHandler {
public:
    explicit PlanStateHandler(Tulm::Plan::Plan* plan);
    ~PlanStateHandler() override;

    void update() override;
    // Space held with a tool other than navigation.
    bool isSuspended() const override;
    bool isShiftHeld() const override;
    bool isCommandHeld() const override;
    bool isAltHeld() const override;
    // Space held in the navigation tool: a drag selects by rectangle.
    bool isRectSelecting() const override;

    GlobalContext* globalContext;

private:
    int32_t tool() const;
    uint16_t modifiers() const;
    bool spaceHeld() const;
};

} // namespace Tulm::Studio::IntegrationUI
