#pragma once

namespace Tulm::Plan {
class Plan;
}

namespace Tulm::Studio::IntegrationUI {

// Each makes the editor's part for the plan and installs it (the plan deletes the part it had).
void AttachPlanDelegator(Tulm::Plan::Plan& plan);
void AttachPlanRenderer(Tulm::Plan::Plan& plan);
void AttachPlanStateHandler(Tulm::Plan::Plan& plan);

} // namespace Tulm::Studio::IntegrationUI
