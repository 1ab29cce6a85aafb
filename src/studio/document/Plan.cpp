/*
 * Keeps view records by screen and routes confirm or cancel requests to the outline being drawn,
 * which is emptied either way.
 */
#include "studio/document/Plan.h"

namespace Tulm::Studio::IntegrationUI {

PlanViewRecord& Plan::attachView(const Tulm::Screen* screen) { return views[screen]; }

void Plan::detachView(const Tulm::Screen* screen) { views.erase(screen); }

PlanViewRecord* Plan::view(const Tulm::Screen* screen) {
    auto found = views.find(screen);
    return found == views.end() ? nullptr : &found->second;
}

const PlanViewRecord* Plan::view(const Tulm::Screen* screen) const {
    auto found = views.find(screen);
    return found == views.end() ? nullptr : &found->second;
}

void Plan::confirmDrawing() {
    if (onConfirm && drawing.vertexCount() > 0) {
        // The callback gets a reference to an outline that is cleared right afterwards, so it must
        // copy what it keeps.
        onConfirm(drawing);
    }
    drawing.clear();
}

void PlanStateHandler::update(Plan& plan, int32_t tool) {
    const uint32_t taken = requestFlags;
    // Cleared before the tool check, so a request made without a drawing tool is dropped, not kept
    // for later.
    requestFlags = 0;
    if (tool < kFirstDrawingTool || tool > kLastDrawingTool) {
        return;
    }
    if (taken & RequestConfirm) {
        plan.confirmDrawing();
    } else if (taken & RequestCancel) {
        plan.cancelDrawing();
    }
}

} // namespace Tulm::Studio::IntegrationUI
