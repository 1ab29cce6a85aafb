#include "studio/document/ItemPlannable.h"

namespace Tulm::Studio::IntegrationUI {

void ItemPlannable::select() {
    Item::select();
    if (PlanObject* plan = getPlanObject()) {
        plan->flags |= PlanObject::SELECTED;
    }
}

void ItemPlannable::deselect() {
    Item::deselect();
    if (PlanObject* plan = getPlanObject()) {
        plan->flags &= ~PlanObject::SELECTED;
    }
}

float3 ItemPlannable::getPosition() const {
    return float3(getPositionAccurate());
}

double3 ItemPlannable::getPositionAccurate() const {
    const PlanObject* plan = getPlanObject();
    return plan ? plan->position() : double3(0.0);
}

bool ItemPlannable::isOnScreen(const ScreenView& view) const {
    const PlanObject* plan = getPlanObject();
    return !plan || !plan->isExcludedFrom(view.index);
}

bool ItemPlannable::isInsideRect(const mat4f& viewProjection, const SelectionRect& rect) const {
    return isInsideRect(mat4(viewProjection), rect);
}

bool ItemPlannable::isInsideRect(const mat4& viewProjection, const SelectionRect& rect) const {
    const PlanObject* plan = getPlanObject();
    return plan && plan->isInsideRect(viewProjection, rect);
}

void ItemPlannable::setTransform(const mat4f& transform) {
    setTransform(mat4(transform));
}

void ItemPlannable::setTransform(const mat4& transform) {
    if (PlanObject* plan = getPlanObject()) {
        plan->transform(transform);
    }
}

void ItemPlannable::transformPositions(const PositionFunction& function) {
    if (PlanObject* plan = getPlanObject()) {
        plan->apply(function);
    }
}

void ItemPlannable::translate(const float3& delta) {
    translate(double3(delta));
}

void ItemPlannable::translate(const double3& delta) {
    if (PlanObject* plan = getPlanObject()) {
        plan->translate(delta);
    }
}

void ItemPlannable::setPosition(const float3& position) {
    setPosition(double3(position));
}

void ItemPlannable::setPosition(const double3& position) {
    if (PlanObject* plan = getPlanObject()) {
        plan->moveTo(position);
    }
}

} // namespace Tulm::Studio::IntegrationUI
