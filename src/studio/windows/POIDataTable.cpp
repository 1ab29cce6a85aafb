/*
 * Supplies what the generic data table needs for POI items: a filter, the column set, the drawing
 * of a row and the sort order. The filter keeps its input between frames and resolves the category
 * text to codes when that text is edited, so testing a row is a set lookup. Cells edit the item in
 * place and mark the touched field in its pending flags. Column positions tie the parts together:
 * setup, row drawing and sorting have to agree on them.
 */
#include "studio/windows/DataTableFilter.h"

#include "Tulm/UI/Widgets.h"
#include "studio/core/POICategoryTable.h"
#include "studio/panels/POIValueNames.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/windows/detail/DataTableRows.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/Stage.h"

#include <imgui.h>

#include <typeinfo>

namespace Tulm::Studio::IntegrationUI {

namespace {

const std::string& currentText(const LocaleString& text) {
    return text.text(LocaleConfig::current().primary);
}

void textCell(const char* id, std::string& text, POIItem& poi, uint32_t bit) {
    ImGui::TableNextColumn();
    // In ImGui a negative width is measured back from the right edge, so this tiny value fills the
    // cell.
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (Tulm::Widgets::InputText(id, &text)) {
        // The string has already been changed through the pointer; the bit records which field was
        // edited.
        poi.pendingFlags |= bit;
    }
}

} // namespace

DataTableFilter<POIItem>::DataTableFilter() : categoryCodes(16) {
    // Keeps the buckets sparse, since matches looks up a code for each item it tests.
    categoryCodes.max_load_factor(0.5f);
}

void DataTableFilter<POIItem>::render(bool& dirty) {
    // `|=` does not short-circuit, so the later widgets are still drawn after an earlier one has
    // reported a change.
    dirty |= ImGui::Checkbox(TranslatedLabel("Warnings"), &warningsOnly);
    dirty |= Tulm::Widgets::InputText(TranslatedLabel("Label (Display)"), &displayText);
    if (Tulm::Widgets::InputText(TranslatedLabel("Category"), &categoryText)) {
        categoryCodes.clear();
        if (!categoryText.empty()) {
            POICategoryTable::instance().search(categoryText.c_str(), found);
            for (const POICategory* record : found) {
                categoryCodes.insert(record->code);
            }
        }
        dirty = true;
    }
    dirty |= RenderStageFilter(stage);
    dirty |= RenderAnyValueFilterCombo("Visibility", kPOIVisibilityNames, 4, visibility);
}

bool DataTableFilter<POIItem>::matches(const POIItem& poi) const {
    // A plain substring search in the primary locale's text; upper and lower case count as
    // different.
    if (!displayText.empty() && currentText(poi.displayText).find(displayText) == std::string::npos) {
        return false;
    }
    // An item without a layer has no stage to compare, so a chosen stage excludes it.
    if (stage && (!poi.layer() || poi.layer()->stage != stage)) {
        return false;
    }
    if (!categoryCodes.empty() && !categoryCodes.contains(poi.category)) {
        return false;
    }
    // -1 means that no visibility has been chosen.
    if (visibility != -1 && poi.visibility != visibility) {
        return false;
    }
    return !warningsOnly || poi.isBroken();
}

bool DataTableFilter<POIItem>::empty() const {
    return displayText.empty() && !stage && categoryText.empty() && categoryCodes.empty() && visibility == -1 &&
           !warningsOnly;
}

void DataTableFilter<POIItem>::reset() {
    displayText.clear();
    stage = nullptr;
    categoryText.clear();
    categoryCodes.clear();
    visibility = -1;
    warningsOnly = false;
    found.clear();
}

template <> void DataTableColumns<POIItem>::setup(const DataTableState& state) {
    const ImGuiTableColumnFlags secondary = state.comprehensive ? ImGuiTableColumnFlags_DefaultHide : 0;
    ImGui::TableSetupColumn("Row", ImGuiTableColumnFlags_NoSort);
    ImGui::TableSetupColumn("Id");
    ImGui::TableSetupColumn("Category");
    ImGui::TableSetupColumn("Label(D)");
    ImGui::TableSetupColumn("Label(F)", secondary);
    ImGui::TableSetupColumn("Visibility", secondary);
    ImGui::TableSetupColumn("Geometry");
    ImGui::TableSetupColumn("Stage", secondary);
    // These are the positions of the `secondary` columns above, counted from 0 at "Row". Adding or
    // moving a column means changing them, the cell order in renderRow and the cases in less as
    // well.
    for (int column : {4, 5, 7}) {
        ImGui::TableSetColumnEnabled(column, !state.comprehensive);
    }
}

template <>
void DataTableColumns<POIItem>::renderRow(POIItem& poi, int index, Selection& selection, DataTableState& state) {
    RenderRowHead(poi, index, selection, state);
    ImGui::TableNextColumn();
    ImGui::Text("%d", poi.id);
    ImGui::TableNextColumn();
    const POICategory* category = POICategoryTable::instance().find(poi.category);
    ImGui::TextUnformatted(category ? category->label.c_str() : "-");
    const int locale = LocaleConfig::current().primary;
    // The cell is bound to the primary locale's entry, so the other locales' texts stay as they
    // are.
    textCell("##text.display", poi.displayText.texts[static_cast<size_t>(locale)], poi, POIItem::DisplayTextChanged);
    textCell("##text.full", poi.fullText.texts[static_cast<size_t>(locale)], poi, POIItem::FullTextChanged);
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-0.0001f);
    // A stored value outside 0 to 3 is shown as entry 3. The test below compares with the stored
    // value instead, so with 7 stored, picking entry 3 still writes 3 and sets the flag.
    const int visibility = poi.visibility >= 0 && poi.visibility <= 3 ? poi.visibility : 3;
    if (ImGui::BeginCombo("##visibility", kPOIVisibilityNames[visibility])) {
        for (int i = 0; i < 4; ++i) {
            if (ImGui::Selectable(kPOIVisibilityNames[i], i == visibility) && i != poi.visibility) {
                poi.visibility = i;
                poi.pendingFlags |= POIItem::VisibilityChanged;
            }
        }
        ImGui::EndCombo();
    }
    // A link to removed geometry is drawn as if there were none.
    GeometryItem* geometry = poi.linkedGeometry();
    RenderLinkedNameCell(geometry && !geometry->isRemoved() ? geometry : nullptr);
    RenderLinkedNameCell(PresentStageOf(poi));
}

template <>
bool DataTableColumns<POIItem>::less(const POIItem* a, const POIItem* b, const DataTableSortKey* key, int count) {
    return LessByKey(key, count, [&](int column) {
        // The numbers are the column positions from setup. Position 0, the row number, is not
        // sortable, and the default reports a tie.
        switch (column) {
        case 1: return CompareInts(a->id, b->id);
        // Orders by the code, not by the label that the cell shows.
        case 2: return CompareInts(a->category, b->category);
        case 3: return CompareBytes(currentText(a->displayText), currentText(b->displayText));
        case 4: return CompareBytes(currentText(a->fullText), currentText(b->fullText));
        case 5: return CompareInts(a->visibility, b->visibility);
        case 6: return CompareById(a->linkedGeometry(), b->linkedGeometry());
        case 7: return CompareById(LayerStageOf(*a), LayerStageOf(*b));
        default: return 0;
        }
    });
}

} // namespace Tulm::Studio::IntegrationUI
