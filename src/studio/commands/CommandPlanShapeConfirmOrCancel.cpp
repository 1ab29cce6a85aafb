/*
 * Empties a shape on redo and restores it on undo from a copy. The copy is taken in the
 * constructor, so the command must be made while the shape still holds its drawing.
 */
#include "studio/commands/CommandPlanShapeConfirmOrCancel.h"

#include "studio/commands/CommandText.h"
#include "studio/commands/GeometryIcons.h"
#include "studio/document/PlanOwner.h"

namespace Tulm::Studio::IntegrationUI {

CommandPlanShapeCancel::CommandPlanShapeConfirmOrCancel(Tulm::Plan::Shape* shape)
    : shape(shape), backup(std::make_unique<Tulm::Plan::Shape>()) {
    backup->assign(*shape);
}

CommandPlanShapeCancel::~CommandPlanShapeConfirmOrCancel() = default;

const char* CommandPlanShapeCancel::name() const {
    return commandText("Shape - Cancel");
}

const char* CommandPlanShapeCancel::icon() const {
    return GeometryIcon::Cancel;
}

bool CommandPlanShapeCancel::redo() {
    shape->clear();
    return true;
}

bool CommandPlanShapeCancel::undo() {
    // Copies the backup instead of giving it away, so undo can run again after another redo. The
    // flag is set after the copy, so it holds whatever the copy does to the flags.
    shape->assign(*backup);
    shape->flags |= Tulm::Plan::Object::CHANGED;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
