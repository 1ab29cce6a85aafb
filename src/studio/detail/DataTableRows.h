#pragma once

#include "studio/DataTableContextBase.h"

#include <string>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Item;
class Selection;
class Stage;

// What a class brings to its data table: the eight columns, a row's cells and the row order.
template <typename T> struct DataTableColumns {
    static void setup(const DataTableState& state);
    static void renderRow(T& object, int index, Selection& selection, DataTableState& state);
    // Whether a goes before b under the key.
    static bool less(const T* a, const T* b, const DataTableSortKey* key, int count);
};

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
// The stage of the item's layer when both are set and not removed themselves, else null.
const Stage* PresentStageOf(const Item& item);

} // namespace Tulm::Studio::IntegrationUI
