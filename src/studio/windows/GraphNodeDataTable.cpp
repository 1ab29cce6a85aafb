/*
 * Supplies the graph-node side of the data table: the row filter, the eight columns, their cells
 * and their sort order. The generic table context asks the filter which nodes become rows, then
 * calls setup, less and renderRow while it draws. Column numbers tie these together: the order of
 * setup, the order of cells in renderRow and the cases in less must agree, so a new or moved
 * column has to change in all three.
 */
#include "studio/windows/DataTableFilter.h"

#include "Tulm/UI/Widgets.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/windows/detail/DataTableRows.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Layer.h"
#include "studio/document/ScratchText.h"
#include "studio/document/Stage.h"

#include <imgui.h>

#include <cstdio>
#include <typeinfo>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kTransitTypeNames[16] = {"None",      "Entrance", "Gate",        "Speedgate",
                                               "Crosswalk", "Escalator", "Elevator",   "Stairway",
                                               "Moving Walk", "Overpass", "Underpass", "Subway",
                                               "Tunnel",    "Bridge",   "Slope",       "Figment"};

// Any number outside 0 to 15 gives an empty text, so the table is never indexed out of range.
const char* transitName(int32_t type) {
    return type >= 0 && type < 16 ? kTransitTypeNames[type] : "";
}

} // namespace

// The |= form draws every widget even after one has reported a change, and it keeps a dirty flag
// that was already set.
void DataTableFilter<GraphNodeItem>::render(bool& dirty) {
    dirty |= ImGui::Checkbox(TranslatedLabel("Warnings"), &warningsOnly);
    dirty |= Tulm::Widgets::InputText(TranslatedLabel("Name"), &nameText);
    dirty |= RenderStageFilter(stage);
    dirty |= RenderAnyValueFilterCombo("Transit Type", kTransitTypeNames, 16, transitType);
}

// All criteria must hold. The name test is a case-sensitive substring search, so "ate" finds "Gate
// A" but "gate" doesn't. Once a stage is chosen, a node without a layer fails.
bool DataTableFilter<GraphNodeItem>::matches(const GraphNodeItem& node) const {
    if (!nameText.empty() && node.name.find(nameText) == std::string::npos) {
        return false;
    }
    if (stage && (!node.layer() || node.layer()->stage != stage)) {
        return false;
    }
    if (transitType != -1 && node.transitType != transitType) {
        return false;
    }
    return !warningsOnly || node.isBroken();
}

// Must cover every criterion matches tests, because the table skips matches altogether when this
// returns true.
bool DataTableFilter<GraphNodeItem>::empty() const {
    return nameText.empty() && !stage && transitType == -1 && !warningsOnly;
}

void DataTableFilter<GraphNodeItem>::reset() {
    nameText.clear();
    stage = nullptr;
    transitType = -1;
    warningsOnly = false;
}

template <> void DataTableColumns<GraphNodeItem>::setup(const DataTableState& state) {
    const ImGuiTableColumnFlags secondary = state.comprehensive ? ImGuiTableColumnFlags_DefaultHide : 0;
    ImGui::TableSetupColumn("Row", ImGuiTableColumnFlags_NoSort);
    ImGui::TableSetupColumn("Id");
    ImGui::TableSetupColumn("Name");
    ImGui::TableSetupColumn("Edges");
    ImGui::TableSetupColumn("TransitType");
    ImGui::TableSetupColumn("Joints");
    ImGui::TableSetupColumn("Geometry", secondary);
    ImGui::TableSetupColumn("Stage", secondary);
    // DefaultHide only sets the initial state, so the two secondary columns are switched on each
    // draw to follow the checkbox.
    for (int column : {6, 7}) {
        ImGui::TableSetColumnEnabled(column, !state.comprehensive);
    }
}

template <>
void DataTableColumns<GraphNodeItem>::renderRow(GraphNodeItem& node, int index, Selection& selection,
                                                DataTableState& state) {
    RenderRowHead(node, index, selection, state);
    ImGui::TableNextColumn();
    ImGui::Text("%d", node.id);
    ImGui::TableNextColumn();
    ImGui::Text("%s", node.name.c_str());
    ImGui::TableNextColumn();
    ImGui::Text("%d", static_cast<int>(node.edges.size()));
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-0.0001f);
    // The label is the same in each row; the id the table pushes around a row tells the combos
    // apart.
    if (ImGui::BeginCombo("##combo.transit.type", transitName(node.transitType))) {
        for (int i = 0; i < 16; ++i) {
            // Choosing the current type again changes nothing and raises no flag. A real change is
            // written straight into the node and marked in pendingFlags.
            if (ImGui::Selectable(kTransitTypeNames[i], i == node.transitType) && i != node.transitType) {
                node.transitType = i;
                node.pendingFlags |= GraphNodeItem::TransitChanged;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::TableNextColumn();
    ImGui::Text("%d", static_cast<int>(node.countJoints()));
    GeometryItem* geometry = node.linkedGeometry();
    // A removed geometry is passed as null, so its cell shows "-" like a missing one.
    RenderLinkedNameCell(geometry && !geometry->isRemoved() ? geometry : nullptr);
    RenderLinkedNameCell(PresentStageOf(node));
}

template <>
bool DataTableColumns<GraphNodeItem>::less(const GraphNodeItem* a, const GraphNodeItem* b, const DataTableSortKey* key,
                                           int count) {
    // Compares one column at a time, with LessByKey going by the sort key. Column 0, the row
    // number, has no case and counts as equal, in line with its NoSort flag.
    return LessByKey(key, count, [&](int column) {
        switch (column) {
        case 1: return CompareInts(a->id, b->id);
        case 2: return CompareBytes(a->name, b->name);
        case 3: return CompareInts(static_cast<int64_t>(a->edges.size()), static_cast<int64_t>(b->edges.size()));
        case 4: return CompareInts(a->transitType, b->transitType);
        case 5: return CompareInts(a->countJoints(), b->countJoints());
        case 6: return CompareById(a->linkedGeometry(), b->linkedGeometry());
        case 7: return CompareById(LayerStageOf(*a), LayerStageOf(*b));
        default: return 0;
        }
    });
}

} // namespace Tulm::Studio::IntegrationUI
