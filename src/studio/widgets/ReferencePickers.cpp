/*
 * Draws the combo boxes and edit rows that pick a reference to a project object. Candidates come
 * from the caller or are gathered afresh on each call, then go to listRows, which skips what
 * chooseable rejects and writes a choice through `out`. The preview is drawn separately after the
 * combo, so it can carry the colour of the current object's state. Edit rows record the row's
 * layout first, draw the button, and give the combo or message the width that is left.
 */
#include "studio/widgets/ReferencePickers.h"

#include "studio/core/GlobalContext.h"
#include "studio/widgets/ObjectLabel.h"
#include "studio/widgets/StyleScope.h"
#include "studio/document/Asset.h"
#include "studio/document/Identifiable.h"
#include "studio/document/Project.h"

#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <cstring>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kEditGlyph = Icons::Edit;

// The order of the tests matters: the filter runs last, so it is never handed a null or dead
// candidate. `current` is passed on unchecked and may be null, which a filter has to allow for.
bool chooseable(const Identifiable* current, const Identifiable* candidate, const ReferenceFilter& filter) {
    return candidate && Statable::checkAlive(candidate) && (!filter || filter(current, candidate));
}

void drawPreview(const Identifiable* current, const char* noneText, bool allowNone) {
    if (current) {
        DrawComboPreview(ObjectLabel(current), ObjectStateColor(current));
    } else {
        const ImGuiStyle& style = ImGui::GetStyle();
        DrawComboPreview(noneText ? noneText : "", style.Colors[allowNone ? ImGuiCol_TextDisabled : ImGuiCol_Text]);
    }
}

// The rows of an open reference combo; true when one was chosen.
bool listRows(Identifiable* const* candidates, size_t count, const Identifiable* current, Identifiable** out,
              const ReferenceFilter& filter, const char* noneText, bool allowNone) {
    bool chosen = false;
    if (allowNone) {
        ImGui::PushID(0);
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
        if (Tulm::Widgets::SelectableFrame(noneText ? noneText : "", current == nullptr)) {
            *out = nullptr;
            chosen = true;
        }
        ImGui::PopStyleColor();
        ImGui::PopID();
    }
    for (size_t i = 0; i < count; ++i) {
        Identifiable* candidate = candidates[i];
        if (!chooseable(current, candidate, filter)) {
            continue;
        }
        // The object's address is the id, so two candidates with the same label stay separate
        // rows.
        ImGui::PushID(candidate);
        // One value decides both the push here and the pop after the row, which keeps the colour
        // stack balanced.
        const bool broken = candidate->isBroken();
        if (broken) {
            ImGui::PushStyleColor(ImGuiCol_Text, kBrokenColor);
        }
        if (Tulm::Widgets::SelectableFrame(ObjectLabel(candidate), candidate == current)) {
            *out = candidate;
            chosen = true;
        }
        if (broken) {
            ImGui::PopStyleColor();
        }
        ImGui::PopID();
    }
    return chosen;
}

// Under the label as id and without horizontal spacing: records the row and draws the square edit button.
bool beginEditRow(const char* label, StyleScope& style, ItemLayout& row) {
    // The id and the style variable stay pushed on return, whatever the button answers: the caller
    // ends the row with style.pop() and ImGui::PopID().
    ImGui::PushID(label);
    style.pushVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    // Taken before the button is drawn, since the recorded start and width have to cover the
    // button too.
    CaptureItemLayout(row);
    const float side = ImGui::GetFrameHeight();
    return ImGui::Button(kEditGlyph, ImVec2(side, side));
}

// Null entries and objects that are not Identifiable are left out, and without a project the list
// is empty. Whether an object is alive is tested later, row by row, in chooseable.
std::vector<Identifiable*> objectsOfType(const std::type_info& type) {
    std::vector<Identifiable*> objects;
    Project* project = GlobalContext::Instance()->project;
    if (!project) {
        return objects;
    }
    for (Statable* object : project->typeIndex().objectsOf(type)) {
        if (Identifiable* identifiable = object ? object->asIdentifiable() : nullptr) {
            objects.push_back(identifiable);
        }
    }
    return objects;
}

} // namespace

bool RenderReferenceCombo(const char* label, Identifiable* const* candidates, size_t count, const Identifiable* current,
                          Identifiable** out, const ReferenceFilter& filter, const char* noneText, bool allowNone) {
    bool chosen = false;
    if (Tulm::Widgets::BeginCombo(label, nullptr)) {
        chosen = listRows(candidates, count, current, out, filter, noneText, allowNone);
        Tulm::Widgets::EndCombo();
    }
    drawPreview(current, noneText, allowNone);
    return chosen;
}

bool RenderReferencePickerOfType(const std::type_info& type, const char* label, const Identifiable* current,
                                 Identifiable** out, const ReferenceFilter& filter, const char* noneText,
                                 bool allowNone) {
    const std::vector<Identifiable*> candidates = objectsOfType(type);
    return RenderReferenceCombo(label, candidates.data(), candidates.size(), current, out, filter, noneText, allowNone);
}

bool RenderReferenceEditRow(const char* label, Identifiable* const* candidates, size_t count,
                            const Identifiable* current, Identifiable** out, const ReferenceFilter& filter,
                            const char* noneText, bool allowNone) {
    StyleScope style;
    ItemLayout row;
    const bool pressed = beginEditRow(label, style, row);
    ContinueItemRow(row);
    // The combo's answer is dropped because the return value reports the button. `out` is written
    // only on a choice, so a caller has to preset it to tell a choice from no change.
    RenderReferenceCombo(label, candidates, count, current, out, filter, noneText, allowNone);
    style.pop();
    ImGui::PopID();
    return pressed;
}

bool RenderReferenceEditRowOfType(const std::type_info& type, const char* label, const Identifiable* current,
                                  Identifiable** out, const ReferenceFilter& filter, const char* noneText,
                                  bool allowNone) {
    const std::vector<Identifiable*> candidates = objectsOfType(type);
    return RenderReferenceEditRow(label, candidates.data(), candidates.size(), current, out, filter, noneText,
                                  allowNone);
}

bool RenderFixedEditRow(const char* label, const char* message) {
    StyleScope style;
    ItemLayout row;
    const bool pressed = beginEditRow(label, style, row);
    // A spacing of -1 means the style's ItemSpacing.x, which beginEditRow set to 0, so the message
    // touches the button.
    ImGui::SameLine(0, -1);
    const float rest = row.itemWidth - (ImGui::GetCursorPosX() - row.cursorX);
    style.pushVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0, 0.5f));
    ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    // `text` is a copy, so halving its alpha, say from 1.0 to 0.5, dims this message and leaves
    // the style alone.
    text.w *= 0.5f;
    const ImVec4 frame = ImGui::GetStyle().Colors[ImGuiCol_FrameBg];
    Tulm::Widgets::FramedTextEx(message, &frame, &text, ImVec2(rest, 0));
    // Popped before the next SameLine, so the label stands off the message by the normal item
    // spacing.
    style.pop();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::PopID();
    return pressed;
}

Asset* AcceptAssetDrop(const Asset* current, const ReferenceFilter& filter, bool* dropped) {
    *dropped = false;
    // EndDragDropTarget may be called only when this returned true, hence the early return.
    if (!ImGui::BeginDragDropTarget()) {
        return nullptr;
    }
    Asset* accepted = nullptr;
    // AcceptBeforeDelivery, AcceptNoDrawDefaultRect and AcceptNoPreviewTooltip, and bit 0.
    const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("asset.deploy", 7169);
    // The payload carries the address of an asset, not the asset itself. Acceptance starts before
    // delivery, so this also runs while the drag merely hovers, and IsDelivery picks out the
    // release.
    if (payload && payload->DataSize == sizeof(Asset*)) {
        Asset* dragged = nullptr;
        std::memcpy(&dragged, payload->Data, sizeof(dragged));
        if (chooseable(current, dragged, filter)) {
            accepted = dragged;
            *dropped = payload->IsDelivery();
        }
    }
    ImGui::EndDragDropTarget();
    return accepted;
}

bool RenderAssetCombo(const char* label, const Asset* current, Asset** out, const ReferenceFilter& filter,
                      const char* noneText, bool allowNone) {
    Project* project = GlobalContext::Instance()->project;
    std::vector<Identifiable*> candidates;
    if (project) {
        candidates.assign(project->assets.begin(), project->assets.end());
    }
    Identifiable* picked = nullptr;
    bool chosen = false;
    if (Tulm::Widgets::BeginCombo(label, nullptr)) {
        chosen = listRows(candidates.data(), candidates.size(), current, &picked, filter, noneText, allowNone);
        Tulm::Widgets::EndCombo();
        drawPreview(current, noneText, allowNone);
    } else {
        bool dropped = false;
        // Has to follow the combo directly, because ImGui takes the last item as the drop target.
        Asset* hovering = AcceptAssetDrop(current, filter, &dropped);
        if (dropped) {
            picked = hovering;
            chosen = true;
        }
        if (hovering) {
            DrawComboPreview(hovering->displayName(), ImGui::GetStyle().Colors[ImGuiCol_ButtonActive]);
        } else {
            drawPreview(current, noneText, allowNone);
        }
    }
    if (chosen) {
        *out = picked ? picked->asAsset() : nullptr;
    }
    return chosen;
}

void ContinueItemRow(const ItemLayout& row) {
    ImGui::SameLine(0, -1);
    // What remains of the recorded width: with itemWidth 200, cursorX 8 and the cursor now at 28,
    // the next item gets 200 - (28 - 8) = 180.
    ImGui::SetNextItemWidth(row.itemWidth - (ImGui::GetCursorPosX() - row.cursorX));
}

} // namespace Tulm::Studio::IntegrationUI
