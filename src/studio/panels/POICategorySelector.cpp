/*
 * Draws a search field above a scrolling list that shows either the matches or the bookmarked and
 * recent categories. The lists are this object's own vectors of record pointers, refreshed only
 * when the table has a flag raised or the text was edited, so an idle frame does no searching.
 * Clicks in a row go to the table, and the shown lists follow at the next refresh.
 */
#include "studio/panels/POICategorySelector.h"

#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"
#include "studio/core/POICategoryTable.h"
#include "studio/widgets/StyleScope.h"
#include "studio/widgets/TranslatedLabel.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr size_t kSearchCapacity = 256;

} // namespace

POICategorySelector& POICategorySelector::instance() {
    static POICategorySelector selector;
    return selector;
}

void POICategorySelector::render(int32_t* code) {
    POICategoryTable& table = POICategoryTable::instance();
    ImGui::PushID("category.selector");
    ImGui::SetNextItemWidth(-FLT_MIN);
    bool changed = Tulm::Widgets::InputText(Icons::Search, &search);
    if (search.size() >= kSearchCapacity) {
        // The field holds 255 bytes; cut at a character boundary.
        size_t end = kSearchCapacity - 1;
        // UTF-8 continuation bytes have the top bits 10. If a three-byte character starts at byte
        // 254, byte 255 is a continuation, so end steps back to 254 and the whole character is
        // dropped.
        while (end > 0 && (static_cast<unsigned char>(search[end]) & 0xC0) == 0x80) {
            --end;
        }
        search.resize(end);
    }
    if ((table.flags & POICategoryTable::AllFlags) != 0 || changed) {
        if ((table.flags & POICategoryTable::AllFlags) != 0) {
            // The rebuild must come before the copies below, or they would take the old lists.
            // Clearing the flags afterwards keeps this from running every frame.
            table.rebuildLists();
            table.flags &= ~uint32_t{POICategoryTable::AllFlags};
        }
        // While there is search text the two copies are left as they are; emptying the field
        // counts as an edit and fetches them then.
        if (!search.empty()) {
            table.search(search.c_str(), results);
        } else {
            bookmarks = table.bookmarks;
            recents = table.recents;
        }
    }

    StyleScope style;
    // Zero vertical spacing makes the rows touch, and the clear button colours leave just the
    // bookmark glyph visible.
    style.pushVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    style.pushColor(ImGuiCol_ChildBg, ImVec4(1, 1, 1, 0.02f));
    style.pushColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    style.pushColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
    style.pushColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
    if (ImGui::BeginChild("##scroll")) {
        if (!search.empty()) {
            for (POICategory* record : results) {
                renderRow(record, code);
            }
        } else {
            if (TranslatedCollapsingHeader("Bookmark", true)) {
                for (POICategory* record : bookmarks) {
                    renderRow(record, code);
                }
            }
            if (TranslatedCollapsingHeader("Recent", true)) {
                for (POICategory* record : recents) {
                    renderRow(record, code);
                }
            }
        }
    }
    // ImGui requires EndChild even when BeginChild returned false.
    ImGui::EndChild();
    style.pop();
    ImGui::PopID();
}

void POICategorySelector::renderRow(POICategory* record, int32_t* code) {
    ImGui::PushID(record->code);
    const float height = ImGui::GetFrameHeight();
    // The selectable covers the whole row, and AllowItemOverlap lets the bookmark button drawn
    // over it still take its own clicks.
    if (ImGui::Selectable("##", record->code == *code, ImGuiSelectableFlags_SpanAllColumns |
                                                       ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(0, height))) {
        *code = record->code;
        // The callers loop over this object's copies, so a change to the table's lists here cannot
        // disturb their iteration.
        POICategoryTable::stampRecent(*record);
    }
    ImGui::SameLine();
    if (ImGui::Button(record->bookmark ? Icons::Bookmarked : Icons::Bookmark, ImVec2(0, height))) {
        POICategoryTable::toggleBookmark(*record);
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(record->label.c_str());
    ImGui::PopID();
}

} // namespace Tulm::Studio::IntegrationUI
