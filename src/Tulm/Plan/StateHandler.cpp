/*
 * Ties a handler to its plan's context, null without a plan, and gives the pure virtual destructor
 * the body derived destructors call.
 */
#include "Tulm/Plan/StateHandler.h"

#include "Tulm/Plan/Plan.h"

namespace Tulm::Plan {

StateHandler::StateHandler(Plan* plan) : plan(plan), context(plan ? plan->getContext() : nullptr) {}

StateHandler::~StateHandler() = default;

} // namespace Tulm::Plan
