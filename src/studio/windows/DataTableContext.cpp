/*
 * Draws the table of one item class, plus helpers for the per-class column and filter code. Each
 * frame render draws the filter, compares the project's revisions with the stored ones, refills
 * the rows if needed, recounts the selection and handles the arrow keys before it draws the table,
 * so a key press shows in the same frame. The steps talk through DataTableState: summary bits feed
 * the header's checkbox, and request bits raised on the way are carried out once the table is
 * drawn.
 */
#include "studio/windows/DataTableContext.h"

#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"
#include "studio/core/GlobalContext.h"
#include "studio/widgets/ReferencePickers.h"
#include "studio/editing/StageViewAction.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/windows/detail/DataTableRows.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/Project.h"
#include "studio/document/ScratchText.h"
#include "studio/document/Stage.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <typeinfo>

namespace Tulm::Studio::IntegrationUI {

namespace {

bool isSelected(const Selection& selection, Identifiable* object) {
    return selection.selected().count(object) != 0;
}

} // namespace

// Mixes the revisions in order, so swapped values normally give another result. Unsigned
// arithmetic wraps, so overflow is well defined.
uint32_t DataTableStructureHash(uint32_t stages, uint32_t layers, uint32_t items) {
    uint32_t h = stages;
    h ^= (h << 6) + (h >> 2) + layers + 0x9e3779b9u;
    h ^= (h << 6) + (h >> 2) + items + 0x9e3779b9u;
    return h;
}

// Zeroes the stored revisions and leaves dirty clear; the next refill comes when render finds that
// the project's revisions differ from these zeros. clipRows keeps its setting.
template <typename T> void DataTableContext<T>::reset() {
    filter.reset();
    state = DataTableState{};
    rows.clear();
    structureHash = 0;
    changeRevision = 0;
    selectionHash = 0;
    dirty = false;
}

template <typename T> void DataTableContext<T>::render(Project* project) {
    if (!project) {
        return;
    }
    if (ImGui::CollapsingHeader(TranslatedText("Filter"), ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::Checkbox(TranslatedText("Comprehensive"), &state.comprehensive);
        filter.render(dirty);
    }

    const TypeIndex& index = project->typeIndex();
    // Two values can ask for a refill: this one covers T alone, h combines stages, layers and T.
    // Both are stored even when the filter has already set dirty, or the next frame would refill
    // again for the same change.
    const auto c = static_cast<uint32_t>(index.changeHash(typeid(T)));
    const uint32_t h = DataTableStructureHash(static_cast<uint32_t>(index.structureHash(typeid(Stage))),
                                              static_cast<uint32_t>(index.structureHash(typeid(Layer))),
                                              static_cast<uint32_t>(index.structureHash(typeid(T))));
    if (c != changeRevision) {
        changeRevision = c;
        dirty = true;
    }
    if (h != structureHash) {
        structureHash = h;
        dirty = true;
    }
    // Kept because dirty is cleared before the table is drawn, while renderTable must know that a
    // refill put the rows back in index order.
    const bool rebuilt = dirty;
    if (dirty) {
        rows.clear();
        const bool all = filter.empty();
        for (Statable* object : index.objectsOf(typeid(T))) {
            T* typed = static_cast<T*>(object);
            if (typed->isAlive() && (all || filter.matches(*typed))) {
                rows.push_back(typed);
            }
        }
    }
    Selection& selection = project->selection();
    // A refill can change the summary while the selection stays the same, so either one triggers
    // the count. With 5 rows, 0 selected gives 1, 5 give 2 and 3 give 0. An empty table also has
    // count 0 and so isn't reported as fully selected.
    if (selection.hash() != selectionHash || dirty) {
        selectionHash = selection.hash();
        size_t count = 0;
        for (T* row : rows) {
            count += isSelected(selection, row) ? 1 : 0;
        }
        const int32_t summary = rows.empty() || count == 0 ? 1 : count == rows.size() ? 2 : 0;
        state.flags = (state.flags & ~DataTableState::SummaryMask) | summary;
    }
    dirty = false;

    navigate(*project);

    char* header = ScratchText::next();
    // ImGui takes the id from "###" on, so going from "Table (12)" to "Table (11)" doesn't reset
    // whether the section is open.
    std::snprintf(header, ScratchText::Capacity, "%s (%d)###table.header", TranslatedText("Table"),
                  static_cast<int>(rows.size()));
    if (!ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    // NoNavInputs leaves the arrow keys to navigate. EndChild must run even when this returns
    // false, so it stands outside the block.
    if (ImGui::BeginChild("###table.scroll", ImVec2(0, 0), false, ImGuiWindowFlags_NoNavInputs)) {
        renderTable(*project, rebuilt);
        if (state.flags & DataTableState::DeselectAllRequest) {
            selection.Clear();
        }
        // Clearing first drops selected objects that aren't in the table, so the result is just
        // the rows that pass the filter. The copy turns the row pointers into the Identifiable
        // pointers selectMany takes.
        if (state.flags & DataTableState::SelectAllRequest) {
            selection.Clear();
            std::vector<Identifiable*> all(rows.begin(), rows.end());
            EditState::selectMany(selection, all.data(), all.size());
        }
        if (state.flags & DataTableState::ScrollRequest) {
            Tulm::Widgets::RectQuery(ImVec2(state.lastSelectedRectMin[0], state.lastSelectedRectMin[1]),
                                     ImVec2(state.lastSelectedRectMax[0], state.lastSelectedRectMax[1]));
        }
        // Each request runs once. If the child isn't drawn, the bits stay set for a later frame.
        state.flags &= ~DataTableState::RequestMask;
    }
    ImGui::EndChild();
}

// Moves one row from the last changed object and asks for a scroll to the row it reaches. It does
// nothing while ImGui wants the keyboard, as during text entry. Shift toggles the reached row and
// keeps the rest of the selection.
template <typename T> void DataTableContext<T>::navigate(Project& project) {
    if (rows.empty() || ImGui::GetIO().WantCaptureKeyboard) {
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    int step = 0;
    if (Tulm::Widgets::IsKeyPressedNavRepeat(io.KeyMap[ImGuiKey_UpArrow])) {
        step = -1;
    } else if (Tulm::Widgets::IsKeyPressedNavRepeat(io.KeyMap[ImGuiKey_DownArrow])) {
        step = 1;
    }
    if (step == 0) {
        return;
    }
    Selection& selection = project.selection();
    const auto n = static_cast<int64_t>(rows.size());
    int64_t target = 0;
    if (selection.selected().empty()) {
        target = step < 0 ? 0 : n - 1;
    } else {
        auto it = std::find(rows.begin(), rows.end(), selection.lastChanged());
        if (it != rows.end()) {
            // Adding n keeps the dividend from going negative: with 5 rows, up from row 0 gives (0
            // - 1 + 5) % 5 = 4, and down from row 4 gives 10 % 5 = 0. If the last changed object
            // isn't among the rows, the target stays 0.
            target = ((it - rows.begin()) + step + n) % n;
        }
    }
    T* object = rows[static_cast<size_t>(target)];
    if (io.KeyShift) {
        selection.Toggle(object);
    } else {
        selection.SelectOnly(object);
    }
    state.flags |= DataTableState::ScrollRequest;
}

template <typename T> void DataTableContext<T>::renderTable(Project& project, bool rebuilt) {
    char* id = ScratchText::next();
    std::snprintf(id, ScratchText::Capacity, "###table.%llu",
                  static_cast<unsigned long long>(typeid(T).hash_code()));
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Hideable |
                                       ImGuiTableFlags_Sortable | ImGuiTableFlags_NoSavedSettings |
                                       ImGuiTableFlags_RowBg | ImGuiTableFlags_SortMulti;
    if (!ImGui::BeginTable(id, 8, kFlags, ImVec2(0, 0), 0.0f)) {
        return;
    }
    // ImGui wants the columns declared before the first row, and no more of them than the 8 given
    // to BeginTable.
    DataTableColumns<T>::setup(state);

    // The header row, with a smaller padding and transparent buttons for the select-all box.
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // Rounds to whole pixels: a padding of 4 becomes int(3.7) = 3. It stays pushed through the
    // rows, so rowHeight uses it too: a font size of 20 gives 16 + 6 = 22.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(float(int(padding.x * 0.8f + 0.5f)), float(int(padding.y * 0.8f + 0.5f))));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (int column = 0; column < 8; ++column) {
        if (!ImGui::TableSetColumnIndex(column)) {
            continue;
        }
        char* label = ScratchText::next();
        if (column == 0) {
            const char* glyph = (state.flags & 1)   ? Icons::CheckboxNone
                                : (state.flags & 2) ? Icons::CheckboxAll
                                                    : Icons::CheckboxSome;
            // The id after "###" stays the same when the glyph changes, so the button remains one
            // widget to ImGui.
            std::snprintf(label, ScratchText::Capacity, "%s###%d.checkbox", glyph, 0);
            if (ImGui::Button(label)) {
                // A full selection is cleared; an empty or partial one becomes full. The new
                // request replaces any that is pending, a scroll included.
                const int32_t request =
                    (state.flags & 2) ? DataTableState::DeselectAllRequest : DataTableState::SelectAllRequest;
                state.flags = (state.flags & ~DataTableState::RequestMask) | request;
            }
            ImGui::SameLine();
            std::snprintf(label, ScratchText::Capacity, "##%d", 0);
        } else {
            std::snprintf(label, ScratchText::Capacity, "%s##%d", ImGui::TableGetColumnName(column), column);
        }
        ImGui::TableHeader(label);
    }
    ImGui::NewLine();
    // Transparent frames and headers let the row colour, and the highlight RenderRowHead sets,
    // show through the cell widgets.
    for (ImGuiCol slot : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_Header,
                          ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive}) {
        ImGui::PushStyleColor(slot, ImVec4(0, 0, 0, 0));
    }
    state.rowHeight = 0.8f * ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y;

    ImGuiTableSortSpecs* sorting = ImGui::TableGetSortSpecs();
    // A refill loses the sorted order, so the rows are sorted again even if the user changed
    // nothing. ImGui leaves clearing SpecsDirty to the caller; otherwise the sort would run every
    // frame.
    if (sorting && (sorting->SpecsDirty || rebuilt)) {
        sorting->SpecsDirty = false;
        DataTableSortKey key[8];
        int count = 0;
        for (int i = 0; i < sorting->SpecsCount && count < 8; ++i) {
            const ImGuiTableColumnSortSpecs& column = sorting->Specs[i];
            if (column.SortDirection == ImGuiSortDirection_None) {
                continue;
            }
            key[count++] = {column.ColumnIndex, column.SortDirection == ImGuiSortDirection_Ascending ? 1 : 2};
        }
        std::sort(rows.begin(), rows.end(),
                  [&](const T* a, const T* b) { return DataTableColumns<T>::less(a, b, key, count); });
    }

    Selection& selection = project.selection();
    // Rows share one height, so only those in view are drawn. A row the scroll request needs is drawn too.
    auto drawRows = [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            T& object = *rows[static_cast<size_t>(i)];
            // Rows repeat the same widget labels. The object's id keeps them apart and, unlike the
            // row index, follows the object through a sort.
            ImGui::PushID(object.id);
            DataTableColumns<T>::renderRow(object, i, selection, state);
            NoteRowEnd(object, selection, state);
            ImGui::PopID();
        }
    };
    if (!clipRows) {
        drawRows(0, static_cast<int>(rows.size()));
    } else {
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()));
        if (state.flags & DataTableState::ScrollRequest) {
            // The row to scroll to is drawn even out of view, so its rectangle is known.
            auto it = std::find(rows.begin(), rows.end(), selection.lastChanged());
            if (it != rows.end()) {
                const int at = static_cast<int>(it - rows.begin());
                // Must come before the first Step. The range is half open, so it adds one row.
                clipper.ForceDisplayRangeByIndices(at, at + 1);
            }
        }
        while (clipper.Step()) {
            drawRows(clipper.DisplayStart, clipper.DisplayEnd);
        }
    }
    ImGui::PopStyleColor(9);
    ImGui::PopStyleVar();
    ImGui::EndTable();
}

// Starts the row and fills column 0 with a selectable across all columns, then a warning icon or
// the row number, counted from 1. Column code calls it before its own cells, which
// AllowItemOverlap lets take their own clicks.
void RenderRowHead(Identifiable& object, int index, Selection& selection, DataTableState& state) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    const bool selected = isSelected(selection, &object);
    if (selected) {
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(ImGuiCol_NavHighlight));
    }
    if (ImGui::Selectable("##", selected, ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(0, state.rowHeight))) {
        GlobalContext* global = GlobalContext::Instance();
        if (ImGui::GetIO().KeyShift) {
            selection.Toggle(&object);
            // `selected` was read before the toggle, so this is the case where the click has just
            // added the row. Taking a row out leaves the focus alone.
            if (!selected) {
                global->SetObject("focus", &object);
            }
        } else {
            selection.SelectOnly(&object);
            global->SetObject("focus", &object);
        }
    }
    ImGui::SameLine(0.0f, -1.0f);
    if (object.isBroken()) {
        const ImVec4 none(0, 0, 0, 0);
        const ImVec4 yellow(1, 1, 0, 1);
        Tulm::Widgets::FramedTextEx(Icons::Warning, &none, &yellow);
    } else {
        ImGui::Text("%d", index + 1);
    }
}

// Reads the rectangle of the last item submitted, so it must directly follow the row's last cell.
// render passes the result to RectQuery when a scroll is requested.
void NoteRowEnd(Identifiable& object, Selection& selection, DataTableState& state) {
    if (selection.lastChanged() != &object) {
        return;
    }
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    state.lastSelectedRectMin[0] = min.x;
    state.lastSelectedRectMin[1] = min.y;
    state.lastSelectedRectMax[0] = max.x;
    state.lastSelectedRectMax[1] = max.y;
}

void RenderLinkedNameCell(const Identifiable* object) {
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(object ? object->displayName() : "-");
}

// Null sorts before an object: null against an object gives 0 - 1 = -1, and two nulls give 0.
int CompareById(const Identifiable* a, const Identifiable* b) {
    if (!a || !b) {
        return (a ? 1 : 0) - (b ? 1 : 0);
    }
    return a->id < b->id ? -1 : a->id > b->id ? 1 : 0;
}

int CompareBytes(const std::string& a, const std::string& b) {
    return a.compare(b);
}

int CompareInts(int64_t a, int64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

const Stage* LayerStageOf(const Item& item) {
    return item.layer() ? item.layer()->stage : nullptr;
}

// A null choice clears the stage, which makes the filter accept any. Removed stages aren't
// offered.
bool RenderStageFilter(Stage*& stage) {
    Identifiable* chosen = nullptr;
    const ReferenceFilter notRemoved = [](const Identifiable*, const Identifiable* candidate) {
        return candidate && !candidate->isRemoved();
    };
    if (!RenderReferencePickerOfType(typeid(Stage), TranslatedLabel("Stage"), stage, &chosen, notRemoved, "*", true)) {
        return false;
    }
    stage = chosen ? chosen->asStage() : nullptr;
    return true;
}

// Works on value + 1 so that 0 can stand for "*": a stored -1 gives v = 0, and a stored 3 gives v
// = 4 and previews names[3]. `value` must lie between -1 and count - 1, since the preview indexes
// `names` with it. Picking the current entry returns false, so it causes no refill.
bool RenderAnyValueFilterCombo(const char* key, const char* const* names, int count, int32_t& value) {
    int v = value + 1;
    const char* preview = v == 0 ? "*" : TranslatedText(names[v - 1]);
    if (Tulm::Widgets::BeginCombo(TranslatedLabel(key), preview)) {
        if (ImGui::Selectable("*", v == 0)) {
            v = 0;
        }
        for (int i = 0; i < count; ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(TranslatedText(names[i]), v == i + 1)) {
                v = i + 1;
            }
            ImGui::PopID();
        }
        Tulm::Widgets::EndCombo();
    }
    if (v - 1 == value) {
        return false;
    }
    value = v - 1;
    return true;
}

// Treats a removed layer or stage as absent, which LayerStageOf doesn't check.
const Stage* PresentStageOf(const Item& item) {
    const Layer* layer = item.layer();
    if (!layer || (layer->state & Statable::Removed) || !layer->stage || (layer->stage->state & Statable::Removed)) {
        return nullptr;
    }
    return layer->stage;
}

// The member functions are defined in this source file, so each class in use must be instantiated
// here; a further item class needs its own line and a registration below.
template class DataTableContext<POIItem>;
template class DataTableContext<GraphNodeItem>;

void RegisterDataTables() {
    Registerable<DataTableContextBase>::registerType<DataTableContext<POIItem>>(typeid(POIItem));
    Registerable<DataTableContextBase>::registerType<DataTableContext<GraphNodeItem>>(typeid(GraphNodeItem));
}

} // namespace Tulm::Studio::IntegrationUI
