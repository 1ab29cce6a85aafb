/*
 * Keeps the input channels' targets, snapshots and edit data, together with the mark bits that
 * show on an object which gesture acts on it. `refresh` derives marks and casts again from a
 * target's object pointer, and `reset` takes them back. Clearing a target removes only that
 * target's own mark from the object.
 */
#include "Tulm/Plan/Delegator.h"

#include "Tulm/Plan/GraphEdge.h"
#include "Tulm/Plan/Label.h"
#include "Tulm/Plan/Plan.h"
#include "Tulm/Plan/Shape.h"
#include "Tulm/Scene/InteractableNode.h"

namespace Tulm::Plan {

void Delegator::Target::clear() {
    if (object) {
        // Has to happen while the pointer is still set, or the mark would stay on the object.
        object->flags &= ~mark;
    }
    object = nullptr;
    shape = nullptr;
    label = nullptr;
    node = nullptr;
    edge = nullptr;
    vertex = segment = body = -1;
}

void Delegator::Target::refresh() {
    if (!object) {
        shape = nullptr;
        label = nullptr;
        node = nullptr;
        edge = nullptr;
        vertex = segment = body = -1;
        return;
    }
    object->flags |= mark;
    shape = object->asShape();
    label = object->asLabel();
    node = object->asGraphNode();
    edge = object->asGraphEdge();
}

void Delegator::EditState::reset() {
    axis = filament::math::double3(0.0);
    grabOffset = filament::math::double3(0.0);
    points.release();
    snap = SnapResult{};
    constraints = 0;
    active = false;
}

Delegator::Channel::Channel(uint32_t markBit) {
    // The secondary target keeps mark 0, so refreshing or clearing it changes no object flags.
    primary.mark = markBit;
}

void Delegator::Channel::refresh() {
    primary.refresh();
    secondary.refresh();
}

void Delegator::Channel::reset() {
    primary.clear();
    secondary.clear();
    snapshots[CURRENT] = Snapshot{};
    for (int i = 0; i < CURRENT; ++i) {
        snapshots[i] = snapshots[CURRENT];
    }
    edit.reset();
}

Delegator::Delegator(Plan* plan)
    : plan(plan), focus(Object::FOCUS_MARK), drag(Object::DRAG_MARK), hover(Object::HOVER_MARK),
      tap(Object::TAP_MARK) {}

Delegator::~Delegator() = default;

StateHandler* Delegator::stateHandler() const {
    return plan ? plan->stateHandler.get() : nullptr;
}

Renderer* Delegator::renderer() const {
    return plan ? plan->renderer.get() : nullptr;
}

Delegator::Channel& Delegator::activeChannel() {
    // A held element decides first, drag before hover; the press state counts only when neither
    // channel has one.
    if (drag.primary.hasElement()) {
        return drag;
    }
    if (hover.primary.hasElement()) {
        return hover;
    }
    return plan && (plan->flags & InteractableNode::PRESS_STATES) ? drag : hover;
}

} // namespace Tulm::Plan
