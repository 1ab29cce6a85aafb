#include "studio/commands/CommandPlanShapeConfirmOrCancel.h"

#include "studio/commands/CommandText.h"
#include "studio/commands/GeometryIcons.h"
#include "studio/document/PlanObjects.h"

namespace Tulm::Studio::IntegrationUI {

CommandPlanShapeCancel::CommandPlanShapeConfirmOrCancel(PlanShape* shape)
    : shape(shape), backup(std::make_unique<PlanShape>(nullptr)) {
    backup->feature.featureType = Tulm::Impl::FeatureType::Polygons;
    backup->assign(*shape);
    backup->vertexReferences = shape->vertexReferences;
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
    shape->assign(*backup);
    shape->vertexReferences = backup->vertexReferences;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
