#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/document/DocumentMath.h"
#include "studio/document/FeatureEditing.h"

#include <cstdint>

namespace Tulm::Plan {
class Shape;
} // namespace Tulm::Plan

namespace Tulm::Studio::IntegrationUI {

// A vertex the shape edit tool took out of a plan shape (the tool has removed it already). Main thread only.
class CommandPlanShapeVertexRemove : public CommandBase {
public:
    // Tells the shape's dependents, which follow the removal.
    CommandPlanShapeVertexRemove(Tulm::Plan::Shape* shape, const Tulm::Impl::FeatureEditing::VertexLocator& locator,
                                 const double3& removed);
    ~CommandPlanShapeVertexRemove() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    Tulm::Plan::Shape* shape;
    double3 vertex;
    uint32_t vertexIndex;
    uint32_t position;
    int32_t segment;
};

// A vertex inserted after the vertex the locator names (a drawing click appends one); the shape has it already.
class CommandPlanShapeVertexAdd : public CommandBase {
public:
    // Takes the inserted vertex and its per-vertex reference from the shape as it is now.
    CommandPlanShapeVertexAdd(Tulm::Plan::Shape* shape, const Tulm::Impl::FeatureEditing::VertexLocator& locator);
    ~CommandPlanShapeVertexAdd() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    Tulm::Plan::Shape* shape;
    Tulm::Plan::Object* entry = nullptr;
    double3 vertex{0.0};
    uint32_t vertexIndex;
    uint32_t position;
    int32_t segment;
    bool hasEntry = false;

private:
    // The global index of the inserted vertex, from the segment as it is now.
    int64_t insertedIndex(bool afterInsert) const;
};

} // namespace Tulm::Studio::IntegrationUI
