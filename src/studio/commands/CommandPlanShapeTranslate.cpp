/*
 * Drags one vertex or one edge of a plan shape by a stored delta. In both classes redo and undo
 * call move with the delta or its negative, and merge only adds up deltas, since the newer drag
 * has been applied already.
 */
#include "studio/commands/CommandPlanShapeTranslate.h"

#include "studio/commands/CommandText.h"
#include "studio/commands/GeometryIcons.h"
#include "studio/document/PlanOwner.h"

namespace Tulm::Studio::IntegrationUI {

const char* CommandPlanShapeVertexTranslate::name() const {
    return commandText("Shape - Translate Vertex");
}

const char* CommandPlanShapeVertexTranslate::icon() const {
    return GeometryIcon::VertexMove;
}

void CommandPlanShapeVertexTranslate::move(const double3& by) const {
    // An index past the end moves no vertex, but the shape is still marked as changed.
    if (vertexIndex < uint32_t(shape->vertexCount())) {
        shape->vertex(vertexIndex) += by;
    }
    shape->flags |= Tulm::Plan::Object::CHANGED;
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
    int first = 0;
    int second = 0;
    // When the edge index has no segment, nothing is moved and the shape is not marked.
    if (!shape->segmentIndices(edgeIndex, first, second)) {
        return;
    }
    shape->vertex(first) += by;
    // If both ends are the same vertex it must move once only; a delta of 1 would otherwise shift
    // it by 2.
    if (second != first) {
        shape->vertex(second) += by;
    }
    shape->flags |= Tulm::Plan::Object::CHANGED;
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
    // The index is compared as well as the shape, because the sum of the deltas is applied to this
    // command's edge alone.
    if (!newer || newer->shape != shape || newer->edgeIndex != edgeIndex) {
        return false;
    }
    delta += newer->delta;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
