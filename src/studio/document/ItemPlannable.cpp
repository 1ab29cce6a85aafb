/*
 * Routes an item's selection, position and geometry edits to the plan object that its kind
 * supplies through getPlanObject. That object may be null, so each access checks it: edits then do
 * nothing and the position is the origin. The float overloads widen their input and call the
 * double ones, so one path does the work.
 */
#include "studio/document/ItemPlannable.h"

#include "studio/document/Project.h"

#include "Tulm/Plan/Object.h"
#include "Tulm/Plan/Plan.h"

namespace Tulm::Studio::IntegrationUI {

void ItemPlannable::select() {
    Item::select();
    if (Tulm::Plan::Object* plan = getPlanObject()) {
        plan->flags |= Tulm::Plan::Object::SELECTED;
    }
}

void ItemPlannable::deselect() {
    Item::deselect();
    if (Tulm::Plan::Object* plan = getPlanObject()) {
        // Clears just the selected bit; the object's other flags stay.
        plan->flags &= ~Tulm::Plan::Object::SELECTED;
    }
}

float3 ItemPlannable::getPosition() const {
    return float3(getPositionAccurate());
}

double3 ItemPlannable::getPositionAccurate() const {
    // The object is the item's own: a shape refreshes its derived values when asked for its position.
    Tulm::Plan::Object* plan = const_cast<ItemPlannable*>(this)->getPlanObject();
    return plan ? plan->position() : double3(0.0);
}

bool ItemPlannable::isOnScreen(const ScreenView& view) const {
    const Tulm::Plan::Object* object = getPlanObject();
    // The view's record is reached through the project's plan and the view's screen. If any link
    // is missing, the item counts as on screen, so it isn't dropped for lack of data.
    Tulm::Plan::Plan* plan = project() ? project()->plan : nullptr;
    const Tulm::Plan::ViewRecord* record = plan && view.screen ? plan->viewRecord(view.screen) : nullptr;
    return !object || !record || record->contains(object);
}

bool ItemPlannable::isInsideRect(const mat4f& viewProjection, const SelectionRect& rect) const {
    return isInsideRect(mat4(viewProjection), rect);
}

bool ItemPlannable::isInsideRect(const mat4& viewProjection, const SelectionRect& rect) const {
    const Tulm::Plan::Object* plan = getPlanObject();
    // Unlike isOnScreen, a missing object means no here: there is no geometry for the rectangle to
    // meet.
    if (!plan) {
        return false;
    }
    // The rectangle is in normalised device coordinates; the objects test in whatever units the matrix gives.
    return plan->intersectsRect(double3(rect.minX, rect.minY, 0.0), double3(rect.maxX, rect.maxY, 0.0), viewProjection);
}

void ItemPlannable::setTransform(const mat4f& transform) {
    setTransform(mat4(transform));
}

void ItemPlannable::setTransform(const mat4& transform) {
    if (Tulm::Plan::Object* plan = getPlanObject()) {
        // The matrix is applied to the object and not kept by the item, so getTransform still
        // gives the default matrix of Item afterwards.
        plan->transform(transform);
    }
}

void ItemPlannable::transformPositions(const PositionFunction& function) {
    if (Tulm::Plan::Object* plan = getPlanObject()) {
        // Each visited vertex is replaced in place through the reference. With a function that
        // adds 1 to x, a vertex (2, 3, 0) becomes (3, 3, 0). The index passed on is the one the
        // plan object supplies, whereas a nodable item makes a single call with index 0.
        plan->forEachVertex([&function](double3& p, int& index) { p = function(p, uint32_t(index)); });
    }
}

void ItemPlannable::translate(const float3& delta) {
    translate(double3(delta));
}

void ItemPlannable::translate(const double3& delta) {
    if (Tulm::Plan::Object* plan = getPlanObject()) {
        plan->translate(delta);
    }
}

void ItemPlannable::setPosition(const float3& position) {
    setPosition(double3(position));
}

void ItemPlannable::setPosition(const double3& position) {
    if (Tulm::Plan::Object* plan = getPlanObject()) {
        // How the vertices follow the new position is left to the plan object.
        plan->setPosition(position);
    }
}

} // namespace Tulm::Studio::IntegrationUI
