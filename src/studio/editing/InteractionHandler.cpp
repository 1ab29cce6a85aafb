/*
 * Lets an editing mode claim pointer input over the ground plane while its predicate holds, and
 * supplies the liveness tests and cursor that such modes share. A pick goes through liveness,
 * ground point and event kind, and is stopped here only if all three agree. The ground plane's
 * height comes from the camera manipulator of the ray's screen. Liveness is read from the global
 * interaction mode and the key slots at each call, so no mode state needs to be kept in step.
 */
#include "studio/editing/InteractionHandler.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/PickRayPlane.h"
#include "studio/editing/ToolRules.h"
#include "studio/document/ColorRGBA8.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/KeyCodes.h"
#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Screen.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr int SpaceScanCode = Tulm::KeyCode::kSpace;
using Style = Tulm::DrawListStyle;
using filament::math::double3;

// The layer's colour, opaque, lightened by `lighten` of full scale.
uint32_t cursorColor(const Layer& layer, float lighten) {
    return offsetRGBA8(toRGBA8(layer.color.x, layer.color.y, layer.color.z), lighten);
}

} // namespace

InteractionHandler::InteractionHandler(Tulm::Context* context) : InteractableNode(context) {
    // Added to the flags the base class has set, not put in their place.
    flags |= PICKABLE | TAKES_PRESS | INPUT;
}

InteractionHandler::~InteractionHandler() {
    // The predicate may hold what the concrete handler captured: it goes before the node part.
    enabled = nullptr;
}

bool InteractionHandler::isLive() const {
    // The predicate is tested first because calling an empty std::function throws.
    return enabled && enabled();
}

bool InteractionHandler::pick() const {
    return isLive();
}

bool InteractionHandler::accepts(const Tulm::PickQuery& query) const {
    // One shared bit is enough; a query with no event bits is refused.
    return (query.eventBits & acceptedKinds) != 0;
}

bool InteractionHandler::hitTest(Tulm::PickQuery& query) {
    // The context is checked before its ray is read. The calls to `pick` and `accepts` are
    // virtual, so a derived mode can narrow either condition without replacing this test.
    if (!pick() || !query.context || !groundPoint(query.context->ray()) || !accepts(query)) {
        return false;
    }
    query.stop = true;
    return true;
}

bool InteractionHandler::pick(Tulm::PickQuery& query, const filament::math::mat4*, float*) {
    // Box and distance are ignored and the distance is not written: the hit is decided by the
    // ground plane, not by a shape.
    return hitTest(query);
}

Tulm::Node::ScreenRect InteractionHandler::screenBounds(const filament::math::mat4&,
                                                        const filament::math::mat4*) const {
    // Starts at -1 and spans 2 on both axes, the full -1 to 1 range of a view, whatever the node's
    // transform.
    return {-1.0, -1.0, 2.0, 2.0, -1.0};
}

bool InteractionHandler::groundPoint(const Tulm::PickRay& ray, filament::math::double3* out) {
    const Tulm::CameraManipulator* manipulator = ray.screen ? ray.screen->getCameraManipulator() : nullptr;
    double elevation = 0.0;
    // A ray without a screen ends here as well, since it yields no manipulator.
    if (!manipulator || !manipulator->getParameter("elevation", elevation)) {
        return false;
    }
    filament::math::double3 hit;
    if (!IntersectPickRayWithPlane(ray, {0.0, elevation, 0.0}, {0.0, 1.0, 0.0}, &hit)) {
        return false;
    }
    if (out) {
        *out = hit;
        // The computed intersection may be off by rounding; writing the elevation back makes y
        // exact. `out` is left untouched on every failing path.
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
        // The code is compared only for slots in use, so a leftover code in a free slot does not
        // count.
        if (slot.inUse() && slot.code == SpaceScanCode) {
            return true;
        }
    }
    return false;
}

bool IsToolModeLive(const Tulm::Context* context, int32_t tool) {
    const GlobalContext* global = GlobalContext::Instance();
    // The context of the caller supplies the keys, while the current tool comes from the global
    // context, which may be null.
    return !IsSpaceKeyDown(context) && global && global->interactionMode == tool;
}

bool IsLinkModeLive(const Tulm::Context* context) {
    const GlobalContext* global = GlobalContext::Instance();
    // The first test has already established that `global` is not null, so the order of the
    // conditions matters.
    return IsToolModeLive(context, Tool::Link) && global->project && !global->project->selection().list().empty();
}

// Pushes are tallied in `scope` as they are made, which is why the early return for a missing
// layer has no pops of its own. A new push has to be added to the matching tally.
void DrawModeCursor(Tulm::DrawList& list, const Layer* layer, const double3& point, bool pressed) {
    Tulm::DrawList::Scope scope = list.scope();
    list.setSpaceDomain(Tulm::DrawList::WORLD);
    scope.transforms += list.pushCameraTransform();
    // The billboard gives the sizes below their unit: 28 while pressed against 32 otherwise.
    scope.transforms += list.pushBillboard(point, pressed ? 28.0 : 32.0);
    list.setBatch(3);
    if (!layer) {
        scope.styles += list.pushStyleColor(Style::POINT_COLOR, Style::rgba(255, 0, 0, 255));
        scope.styles += list.pushStyleFloat(Style::POINT_SIZE, 16.0f);
        scope.styles += list.pushStyleInt(Style::POINT_SHAPE, Style::CROSS);
        list.addPoints(&point, 1);
        return;
    }
    // Pressing also halves the lightening, from 0.30 to 0.15, so the mark gets darker as it
    // shrinks.
    const uint32_t c = cursorColor(*layer, pressed ? 0.15f : 0.30f);
    scope.styles += list.pushStyleInt(Style::SHAPE_FLAGS, Style::DRAW_OUTLINE);
    scope.styles += list.pushStyleColor(Style::POINT_COLOR, c);
    scope.styles += list.pushStyleColor(Style::POINT_BORDER_COLOR, c);
    scope.styles += list.pushStyleColor(Style::LINE_COLOR, c);
    scope.styles += list.pushStyleColor(Style::FILL_COLOR, c);
    scope.styles += list.pushStyleFloat(Style::LINE_WIDTH, 0.5f);
    list.addCircle(point, double3(0.0, 1.0, 0.0), 16, false, 0.5);
    scope.styles += list.pushStyleInt(Style::POINT_SHAPE, Style::DISC);
    scope.styles += list.pushStyleFloat(Style::POINT_SIZE, 4.0f);
    list.addPoints(&point, 1);
    // The shift binds tighter than the OR, so this keeps the tint and sets alpha to 127 of 255,
    // about half. It comes after the ring and dot, which stay opaque.
    scope.styles += list.pushStyleColor(Style::LINE_COLOR, (c & 0x00FFFFFFu) | 127u << 24);
    scope.styles += list.pushStyleFloat(Style::DASH_LENGTH, 4.0f);
    scope.styles += list.pushStyleFloat(Style::DASH_GAP, 4.0f);
    scope.styles += list.pushStyleFloat(Style::DASH_SPEED, 0.0f);
    // Consecutive pairs form the strokes, so the point is repeated as each start: 4 units along x,
    // 8 along y and 4 along z.
    const double3 ends[6] = {point, point + double3(4.0, 0.0, 0.0), point, point + double3(0.0, 8.0, 0.0),
                             point, point + double3(0.0, 0.0, 4.0)};
    const uint32_t indices[6] = {0, 1, 2, 3, 4, 5};
    list.addLines(ends, 6, indices, 6);
}

} // namespace Tulm::Studio::IntegrationUI
