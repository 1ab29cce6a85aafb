/*
 * Builds the plan's delegator, renderer and state handler around the plan itself, then hands each
 * over as a raw pointer: release() drops the unique_ptr's hold, since the plan becomes the owner
 * and deletes it.
 */
#include "studio/plan/PlanInstall.h"

#include "studio/plan/PlanDelegator.h"
#include "studio/plan/PlanRenderer.h"
#include "studio/plan/PlanStateHandler.h"

#include "Tulm/Plan/Plan.h"

namespace Tulm::Studio::IntegrationUI {

void AttachPlanDelegator(Tulm::Plan::Plan& plan) {
    plan.setDelegator(std::make_unique<PlanDelegator>(&plan).release());
}

void AttachPlanRenderer(Tulm::Plan::Plan& plan) {
    plan.setRenderer(std::make_unique<PlanRenderer>(&plan).release());
}

void AttachPlanStateHandler(Tulm::Plan::Plan& plan) {
    plan.setStateHandler(std::make_unique<PlanStateHandler>(&plan).release());
}

} // namespace Tulm::Studio::IntegrationUI
