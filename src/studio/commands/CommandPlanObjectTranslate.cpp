/*
 * Moves plan objects by a stored delta on redo and by its negative on undo, for one object or for
 * a list. A merge adds the newer delta to the older one and moves nothing, so a single undo then
 * takes back both drags.
 */
#include "studio/commands/CommandPlanObjectTranslate.h"

#include "studio/commands/CommandText.h"
#include "studio/commands/GeometryIcons.h"
#include "studio/document/PlanOwner.h"

namespace Tulm::Studio::IntegrationUI {

const char* CommandPlanObjectTranslate::name() const {
    return commandText("Object - Translate");
}

const char* CommandPlanObjectTranslate::icon() const {
    return GeometryIcon::ObjectTranslate;
}

bool CommandPlanObjectTranslate::redo() {
    object->translate(delta);
    return true;
}

bool CommandPlanObjectTranslate::undo() {
    object->translate(-delta);
    return true;
}

bool CommandPlanObjectTranslate::merge(CommandBase* other) {
    auto* newer = dynamic_cast<CommandPlanObjectTranslate*>(other);
    if (!newer || newer->object != object) {
        return false;
    }
    // Drags of 2 and then 3 along an axis become 5, and undo moves the object by -5.
    delta += newer->delta;
    return true;
}

CommandPlanObjectTranslateMultiple::CommandPlanObjectTranslateMultiple(Tulm::Plan::Object* const* first, size_t count,
                                                                       const double3& delta)
    : delta(delta), list(std::make_unique<std::vector<Tulm::Plan::Object*>>()) {
    // A null pointer or a zero count leaves the list empty; sameKind then stays true and moving
    // does nothing.
    if (first && count) {
        list->assign(first, first + count);
    }
    for (const Tulm::Plan::Object* object : *list) {
        if (object->kind() != list->front()->kind()) {
            sameKind = false;
            break;
        }
    }
}

const char* CommandPlanObjectTranslateMultiple::name() const {
    return commandText("Object - Translate (Multiple)");
}

const char* CommandPlanObjectTranslateMultiple::icon() const {
    return GeometryIcon::ObjectTranslate;
}

// Redo and undo share this loop, so both apply the same skipping rule. With sameKind true, even
// edges and anchored labels are moved, since no other kind is in the list.
void CommandPlanObjectTranslateMultiple::move(const double3& by) const {
    for (Tulm::Plan::Object* object : *list) {
        if (!sameKind) {
            if (object->kind() == Tulm::Plan::Object::KIND_GRAPH_EDGE) {
                continue;
            }
            const Tulm::Plan::Label* label = object->asLabel();
            if (label && label->anchor.isSet()) {
                continue;
            }
        }
        object->translate(by);
    }
}

bool CommandPlanObjectTranslateMultiple::redo() {
    move(delta);
    return true;
}

bool CommandPlanObjectTranslateMultiple::undo() {
    move(-delta);
    return true;
}

bool CommandPlanObjectTranslateMultiple::merge(CommandBase* other) {
    auto* newer = dynamic_cast<CommandPlanObjectTranslateMultiple*>(other);
    // Compares the pointers in order, so the same objects listed in another order do not merge.
    if (!newer || *newer->list != *list) {
        return false;
    }
    delta += newer->delta;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
