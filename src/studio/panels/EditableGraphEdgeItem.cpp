/*
 * Translates between an edge's pair of weights and the direction and single weight shown in its
 * inspector. The first weight is for the way forward and the second for the way back, with -1
 * marking a closed way. The panel edits local copies and hands both to ApplyGraphEdgeSetting.
 */
#include "studio/panels/EditableGraphEdgeItem.h"

#include "studio/panels/PanelRows.h"
#include "studio/panels/PanelSupport.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/GraphEdgeItem.h"

#include <imgui.h>

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

int GraphEdgeDirection(const float2& weights) {
    // Exact comparison works because -1 is stored as a literal marker. (5, -1) gives 0, (-1, 5)
    // gives 1 and (5, 5) gives 2.
    if (weights[1] == -1.0f) {
        return 0;
    }
    return weights[0] == -1.0f ? 1 : 2;
}

float GraphEdgeShownWeight(const float2& weights) {
    // A closed way's -1 is below any accepted weight, so (-1, 5) shows 5.
    return std::max(weights[0], weights[1]);
}

bool ApplyGraphEdgeSetting(GraphEdgeItem& edge, int direction, float weight) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(weight > 0.0f) || direction < 0 || direction > 2) {
        return false;
    }
    // Must be read before the switch overwrites the weights it is derived from.
    const int before = GraphEdgeDirection(edge.weights);
    switch (direction) {
    case 0:
        edge.weights = float2(weight, -1.0f);
        break;
    case 1:
        edge.weights = float2(-1.0f, weight);
        break;
    default:
        edge.weights = float2(weight, weight);
        break;
    }
    if (direction != before) {
        edge.pendingFlags |= GraphEdgeItem::EndsChanged;
    }
    edge.touch();
    return true;
}

void EditableGraphEdgeItem::render(TypeBase* object, bool) {
    Identifiable* identifiable = AsIdentifiable(object);
    GraphEdgeItem* edge = identifiable ? identifiable->asGraphEdgeItem() : nullptr;
    if (!edge) {
        return;
    }
    last = edge;
    PanelScope scope(edge);
    if (TranslatedCollapsingHeader("GraphEdgeItem", true)) {
        RenderIdentityPanel(edge, true);
    }
    if (TranslatedCollapsingHeader("Properties", true)) {
        int direction = GraphEdgeDirection(edge->weights);
        float weight = GraphEdgeShownWeight(edge->weights);
        const char* names[] = {TranslatedText("Forward"), TranslatedText("Backward"), TranslatedText("Bidirectional")};
        bool changed = ImGui::Combo(TranslatedText("Direction"), &direction, names, 3);
        // |= does not short-circuit, so the weight field is still drawn in the frame the direction
        // changes. A typed 0 is not clamped here; ApplyGraphEdgeSetting refuses it.
        changed |= ImGui::DragFloat(TranslatedText("Weights"), &weight, 1.0f, 1.0f, 64.0f, "%.0f");
        if (changed) {
            ApplyGraphEdgeSetting(*edge, direction, weight);
        }
    }
    RenderAppendixPanels(edge, false);
}

} // namespace Tulm::Studio::IntegrationUI
