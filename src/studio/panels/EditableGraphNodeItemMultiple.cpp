/*
 * Edits the transit type and the weight of a whole selection of graph nodes. Each frame render()
 * resolves the object to a project and lets sync() refill the node list if the project or the
 * selection hash has changed. The widgets then pass their values to applyType() and applyWeight(),
 * which walk that list. The node pointers are borrowed from the selection, so sync() has to run
 * before they are used.
 */
#include "studio/panels/EditableGraphNodeItemMultiple.h"

#include "studio/panels/EditableGraphNodeItem.h"
#include "studio/widgets/NumberText.h"
#include "studio/panels/PanelSupport.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Project.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

void EditableGraphNodeItemMultiple::sync(Project* current) {
    const uint32_t hash = current ? current->selection().hash() : 0;
    // A null project never returns here, so it always falls through and empties the list.
    if (current == project && hash == selectionHash && current) {
        return;
    }
    project = current;
    selectionHash = hash;
    nodes.clear();
    // The widgets restart from neutral values, not from those of the nodes.
    weight = 1.0f;
    typeIndex = 0;
    if (!current) {
        return;
    }
    for (Identifiable* object : current->selection().list()) {
        if (GraphNodeItem* node = object ? object->asGraphNodeItem() : nullptr) {
            nodes.push_back(node);
        }
    }
}

void EditableGraphNodeItemMultiple::applyType(int32_t comboIndex) {
    typeIndex = comboIndex;
    if (comboIndex <= 0) {
        return;
    }
    for (GraphNodeItem* node : nodes) {
        // Row 3 stores type 2, because row 0 is "*". A node that already has the type gets neither
        // a pending flag nor a touch().
        if (node->transitType != comboIndex - 1) {
            node->transitType = comboIndex - 1;
            node->pendingFlags |= GraphNodeItem::TransitChanged;
            node->touch();
        }
    }
}

void EditableGraphNodeItemMultiple::applyWeight(float value) {
    weight = value;
    for (GraphNodeItem* node : nodes) {
        if (node->weight != value) {
            node->weight = value;
            node->pendingFlags |= GraphNodeItem::WeightChanged;
            node->touch();
        }
    }
}

void EditableGraphNodeItemMultiple::render(TypeBase* object, bool flag) {
    Identifiable* identifiable = AsIdentifiable(object);
    sync(identifiable ? identifiable->asProject() : nullptr);
    if (!project) {
        return;
    }
    CNumericScope numbers;
    char header[96];
    // ImGui builds the ID from the part after ###, so the count can change without making it a new
    // header.
    std::snprintf(header, sizeof header, "%s (%d)###GraphNodeItem.multiple", "GraphNodeItem",
                  static_cast<int>(nodes.size()));
    ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_Leaf);
    if (TranslatedCollapsingHeader("Properties", true)) {
        const char* preview = typeIndex == 0 ? "*" : TranslatedText(TransitTypeNames()[typeIndex - 1]);
        if (ImGui::BeginCombo(TranslatedLabel("Transit Type"), preview)) {
            for (int i = 0; i <= kTransitTypeCount; ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(i == 0 ? "*" : TranslatedText(TransitTypeNames()[i - 1]), i == typeIndex)) {
                    applyType(i);
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        float value = weight;
        if (ImGui::DragFloat(TranslatedText("Weight"), &value, 1.0f, 1.0f, 64.0f, "%.0f")) {
            applyWeight(value);
        }
    }
    // front() needs a non-empty list, and a selection may hold no graph nodes.
    if (!nodes.empty()) {
        RenderAppendixMultiplePanels(nodes.front(), project, flag);
    }
}

} // namespace Tulm::Studio::IntegrationUI
