#pragma once

#include "studio/panels/EditableBase.h"
#include "studio/document/DocumentMath.h"

namespace Tulm::Studio::IntegrationUI {

class GraphEdgeItem;

// The inspector panel of a route-graph edge: which ways are open and their weight.
class EditableGraphEdgeItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    GraphEdgeItem* last = nullptr;
};

// The direction the edge's weights say: 0 forward (the way back closed), 1 backward, 2 both ways.
int GraphEdgeDirection(const float2& weights);
// The weight the panel shows: the larger of the two.
float GraphEdgeShownWeight(const float2& weights);
// Writes a direction and weight the panel chose; nothing unless the weight is above 0. A new direction marks the
// edge's ends changed. True when it wrote.
bool ApplyGraphEdgeSetting(GraphEdgeItem& edge, int direction, float weight);

} // namespace Tulm::Studio::IntegrationUI
