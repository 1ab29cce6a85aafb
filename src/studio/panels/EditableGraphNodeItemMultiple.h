#pragma once

#include "studio/panels/EditableBase.h"

#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class GraphNodeItem;
class Project;

// The inspector panel of several selected route-graph nodes: one transit type and one weight for all of them.
class EditableGraphNodeItemMultiple : public EditableMultipleBase {
public:
    void render(TypeBase* project, bool flag) override;
    // Takes the project's selected nodes when the project or the selection changed.
    void sync(Project* project);
    // Picked type index 0 is "*" (nothing), else the type plus one; the weight goes to every node that differs.
    void applyType(int32_t comboIndex);
    void applyWeight(float value);

    Project* project = nullptr;
    uint32_t selectionHash = 0;
    std::vector<GraphNodeItem*> nodes;
    float weight = 1.0f;
    int32_t typeIndex = 0;
};

} // namespace Tulm::Studio::IntegrationUI
