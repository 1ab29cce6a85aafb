#include "studio/commands/CommandPlanShapeTranslate.h"

#include "studio/commands/CommandText.h"
#include "studio/commands/GeometryIcons.h"
#include "studio/document/PlanObjects.h"

namespace Tulm::Studio::IntegrationUI {

const char* CommandPlanShapeVertexTranslate::name() const {
    return commandText("Shape - Translate Vertex");
}

const char* CommandPlanShapeVertexTranslate::icon() const {
    return GeometryIcon::VertexMove;
}

void CommandPlanShapeVertexTranslate::move(const double3& by) const {
    if (vertexIndex < shape->vertexCount()) {
        shape->vertex(vertexIndex) += by;
    }
    shape->flags |= PlanObject::REBUILD;
}

bool CommandPlanShapeVertexTranslate::redo() {
    move(delta);
    return true;
}

bool CommandPlanShapeVertexTranslate::undo() {
    move(-delta);
    return true;
}

bool CommandPlanShapeVertexTranslate::merge(CommandBase* other) {
    auto* newer = dynamic_cast<CommandPlanShapeVertexTranslate*>(other);
    if (!newer || newer->shape != shape || newer->vertexIndex != vertexIndex) {
        return false;
    }
    delta += newer->delta;
    return true;
}

const char* CommandPlanShapeEdgeTranslate::name() const {
    return commandText("Shape - Translate Edge");
}

const char* CommandPlanShapeEdgeTranslate::icon() const {
    return GeometryIcon::VertexMove;
}

void CommandPlanShapeEdgeTranslate::move(const double3& by) const {
    uint32_t first = 0;
    uint32_t second = 0;
    if (!shape->edgeVertices(edgeIndex, first, second) || first >= shape->vertexCount() ||
        second >= shape->vertexCount()) {
        return;
    }
    shape->vertex(first) += by;
    if (second != first) {
        shape->vertex(second) += by;
    }
    shape->flags |= PlanObject::REBUILD;
}

bool CommandPlanShapeEdgeTranslate::redo() {
    move(delta);
    return true;
}

bool CommandPlanShapeEdgeTranslate::undo() {
    move(-delta);
    return true;
}

bool CommandPlanShapeEdgeTranslate::merge(CommandBase* other) {
    auto* newer = dynamic_cast<CommandPlanShapeEdgeTranslate*>(other);
    if (!newer || newer->shape != shape || newer->edgeIndex != edgeIndex) {
        return false;
    }
    delta += newer->delta;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
