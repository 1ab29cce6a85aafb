// The FSM picker: the drop-down with which an AR model or a new machine's box names a machine of the project.
#include "Tulm/Core/ScratchText.h"
#include "Tulm/UI/Widgets.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/Labels.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::VisualFSM {

namespace {

const char* label(const char* text, const char* id) {
    char* out = ScratchText::next();
    std::snprintf(out, ScratchText::Capacity, "%s###%s", text, id);
    return out;
}

} // namespace

bool FSMProject::renderFSMPicker(const char* labelId, Uuid& uuid) {
    const bool set = !uuid.isNil();
    FSM* stored = set ? findFSM(uuid) : nullptr;
    if (FSMs.empty() || stored) {
        presetFSM();
    }
    // A uuid that names no machine (one removed and not yet put back by undo) stays as it is, shown as missing:
    // drawing the picker never changes what the model refers to.
    const char* shownName = stored ? stored->name.c_str() : set ? translate("(missing)") : "-";
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImGui::GetStyleColorVec4(ImGuiCol_Header));
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool open = ImGui::BeginCombo(label("", labelId), shownName, ImGuiComboFlags_HeightLarge);
    ImGui::PopStyleColor();
    if (!open) {
        return false;
    }
    FSM* preset = presetFSM();
    FSM* choice = stored;
    bool chosen = false;
    if (Widgets::MenuItem(label("-", "null"), nullptr, set && !stored, true)) {
        choice = nullptr;
        chosen = true;
    }
    if (Widgets::MenuItem(label(kPresetName, "default"), nullptr, set && stored && stored == preset, true)) {
        choice = preset;
        chosen = true;
    }
    ImVec4 line = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
    line.w = 0.1f;
    Widgets::SeparatorBar(line, 1.0f, -8.0f, 4.0f);
    for (const auto& [name, entry] : names) {
        FSM* fsm = findFSM(entry);
        if (!fsm || fsm == preset) {
            continue;
        }
        char id[16];
        std::snprintf(id, sizeof id, "%d", fsm->id);
        if (Widgets::MenuItem(label(fsm->name.c_str(), id), nullptr, fsm == choice, true)) {
            Widgets::ClosePopupsExceptModals();
            choice = fsm;
            chosen = true;
        }
    }
    ImGui::EndCombo();
    if (!chosen) {
        return false;
    }
    const Uuid next = choice ? choice->uuid : Uuid{};
    const bool changed = next != uuid;
    uuid = next;
    return changed;
}

} // namespace Tulm::VisualFSM
