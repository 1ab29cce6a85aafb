#include "studio/editing/InteractionHandler.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/PickRayPlane.h"
#include "studio/editing/ToolRules.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/KeyCodes.h"
#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Screen.h"

namespace Tulm::Studio::IntegrationUI {

namespace {
constexpr int SpaceScanCode = Tulm::KeyCode::kSpace;
}

InteractionHandler::InteractionHandler(Tulm::Context* context) : InteractableNode(context) {
    flags |= PICKABLE | TAKES_PRESS | INPUT;
}

InteractionHandler::~InteractionHandler() {
    // The predicate may hold what the concrete handler captured: it goes before the node part.
    enabled = nullptr;
}

bool InteractionHandler::isLive() const {
    return enabled && enabled();
}

bool InteractionHandler::pick() const {
    return isLive();
}

bool InteractionHandler::accepts(const Tulm::PickQuery& query) const {
    return (query.eventBits & acceptedKinds) != 0;
}

bool InteractionHandler::hitTest(Tulm::PickQuery& query) {
    if (!pick() || !query.context || !groundPoint(query.context->ray()) || !accepts(query)) {
        return false;
    }
    query.stop = true;
    return true;
}

bool InteractionHandler::pick(Tulm::PickQuery& query, const filament::math::mat4*, float*) {
    return hitTest(query);
}

Tulm::Node::ScreenRect InteractionHandler::screenBounds(const filament::math::mat4&,
                                                        const filament::math::mat4*) const {
    return {-1.0, -1.0, 2.0, 2.0, -1.0};
}

bool InteractionHandler::groundPoint(const Tulm::PickRay& ray, filament::math::double3* out) {
    const Tulm::CameraManipulator* manipulator = ray.screen ? ray.screen->getCameraManipulator() : nullptr;
    double elevation = 0.0;
    if (!manipulator || !manipulator->getParameter("elevation", elevation)) {
        return false;
    }
    filament::math::double3 hit;
    if (!IntersectPickRayWithPlane(ray, {0.0, elevation, 0.0}, {0.0, 1.0, 0.0}, &hit)) {
        return false;
    }
    if (out) {
        *out = hit;
        out->y = elevation;
    }
    return true;
}

bool IsSpaceKeyDown(const Tulm::Context* context) {
    const Tulm::InputManager* input = context ? context->getInputManager() : nullptr;
    if (!input) {
        return false;
    }
    for (const Tulm::KeySlot& slot : input->getState().keys) {
        if (slot.inUse() && slot.code == SpaceScanCode) {
            return true;
        }
    }
    return false;
}

bool IsToolModeLive(const Tulm::Context* context, int32_t tool) {
    const GlobalContext* global = GlobalContext::Instance();
    return !IsSpaceKeyDown(context) && global && global->interactionMode == tool;
}

bool IsLinkModeLive(const Tulm::Context* context) {
    const GlobalContext* global = GlobalContext::Instance();
    return IsToolModeLive(context, Tool::Link) && global->project && !global->project->selection().list().empty();
}

} // namespace Tulm::Studio::IntegrationUI
