#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/document/DocumentMath.h"

#include <cstdint>

namespace Tulm::Plan {
class Shape;
} // namespace Tulm::Plan

namespace Tulm::Studio::IntegrationUI {

// The drag of one vertex of a plan shape, recorded after the drag. Drags of the same vertex add up.
class CommandPlanShapeVertexTranslate : public CommandBase {
public:
    CommandPlanShapeVertexTranslate(Tulm::Plan::Shape* shape, uint32_t vertexIndex, const double3& delta)
        : shape(shape), delta(delta), vertexIndex(vertexIndex) {}
    ~CommandPlanShapeVertexTranslate() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    // Only a newer drag of the same vertex of the same shape.
    bool merge(CommandBase* other) override;
    bool isMergeable() const override { return true; }

    Tulm::Plan::Shape* shape;
    double3 delta;
    uint32_t vertexIndex;

private:
    void move(const double3& by) const;
};

// The drag of one edge (both its vertices) of a plan shape. Drags of the same edge add up.
class CommandPlanShapeEdgeTranslate : public CommandBase {
public:
    CommandPlanShapeEdgeTranslate(Tulm::Plan::Shape* shape, int32_t edgeIndex, const double3& delta)
        : shape(shape), delta(delta), edgeIndex(edgeIndex) {}
    ~CommandPlanShapeEdgeTranslate() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    // Only a newer drag of the same edge of the same shape.
    bool merge(CommandBase* other) override;
    bool isMergeable() const override { return true; }

    Tulm::Plan::Shape* shape;
    double3 delta;
    int32_t edgeIndex;

private:
    void move(const double3& by) const;
};

} // namespace Tulm::Studio::IntegrationUI
