#pragma once

#include "studio/windows/DataTableContextBase.h"

#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class GraphNodeItem;
class Identifiable;
class Item;
class POIItem;
class Selection;
class Stage;

// What a class brings to its data table: the eight columns, a row's cells and the row order.
template <typename T> struct DataTableColumns {
    static void setup(const DataTableState& state);
    static void renderRow(T& object, int index, Selection& selection, DataTableState& state);
    // Whether a goes before b under the key.
    static bool less(const T* a, const T* b, const DataTableSortKey* key, int count);
};

// The two classes' columns, defined in GraphNodeDataTable.cpp and POIDataTable.cpp. Declared here, before any use
// of the template, so that a source which instantiates the table (DataTableContext.cpp) and comes first in a batch
// sees the specializations rather than the primary members.
template <> void DataTableColumns<GraphNodeItem>::setup(const DataTableState& state);
template <>
void DataTableColumns<GraphNodeItem>::renderRow(GraphNodeItem& object, int index, Selection& selection,
                                                DataTableState& state);
template <>
bool DataTableColumns<GraphNodeItem>::less(const GraphNodeItem* a, const GraphNodeItem* b,
                                           const DataTableSortKey* key, int count);
template <> void DataTableColumns<POIItem>::setup(const DataTableState& state);
template <>
void DataTableColumns<POIItem>::renderRow(POIItem& object, int index, Selection& selection, DataTableState& state);
template <>
bool DataTableColumns<POIItem>::less(const POIItem* a, const POIItem* b, const DataTableSortKey* key, int count);

// The "Row" cell that begins every row: the row's background when selected, the selectable spanning the row and
// the row number (or the warning glyph of a broken object).
void RenderRowHead(Identifiable& object, int index, Selection& selection, DataTableState& state);
// After a row's last cell: the last-selected object's row rectangle for the scroll request.
void NoteRowEnd(Identifiable& object, Selection& selection, DataTableState& state);
// Text cells of the columns that show a geometry or a stage: the display name, or "-".
void RenderLinkedNameCell(const Identifiable* object);
// Sort order of those columns: none first, then by id.
int CompareById(const Identifiable* a, const Identifiable* b);
int CompareBytes(const std::string& a, const std::string& b);
int CompareInts(int64_t a, int64_t b);
// The stage of the item's layer, removed or not; null without a layer.
const Stage* LayerStageOf(const Item& item);

// The order of two rows under a sort key: the first of columns 1 to 7 on which `compare` (negative, 0 or positive
// for a against b) finds them different decides, in its direction; column 0 or the key's end answers false.
template <typename Compare> bool LessByKey(const DataTableSortKey* key, int count, const Compare& compare) {
    for (int k = 0; k < count; ++k) {
        if (key[k].column < 1 || key[k].column > 7) {
            return false;
        }
        const int c = compare(key[k].column);
        if (c != 0) {
            return key[k].direction == 1 ? c < 0 : c > 0;
        }
    }
    return false;
}

// The filters' widgets shared by both classes: the "Stage" picker over the stages not removed ("*" for none), and a
// combo of "*" (value -1) and `count` names shown as UI texts (value = the row). True when the value changed.
bool RenderStageFilter(Stage*& stage);
bool RenderAnyValueFilterCombo(const char* key, const char* const* names, int count, int32_t& value);
// The stage of the item's layer when both are set and not removed themselves, else null.
const Stage* PresentStageOf(const Item& item);

} // namespace Tulm::Studio::IntegrationUI
