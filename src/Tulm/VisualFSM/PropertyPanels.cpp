// The property panels of a machine, a state and a transition; the machine's panel shows the first selected
// component's instead when there is a selection.
#include "Tulm/VisualFSM/PropertyPanels.h"

#include "Tulm/Core/ScratchText.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"
#include "Tulm/VisualFSM/EditRecorder.h"
#include "Tulm/VisualFSM/EditorCatalog.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/FlagRegistry.h"
#include "Tulm/VisualFSM/Labels.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"
#include "Tulm/VisualFSM/Triggers.h"

#include <imgui.h>

#include <cstdio>
#include <string>

namespace Tulm::VisualFSM {

namespace {

const ImVec4 kRed(1.0f, 0.0f, 0.0f, 1.0f);
const ImVec4 kDarkRed(0.8f, 0.0f, 0.0f, 1.0f);
const ImVec4 kSection(0.15f, 0.15f, 0.15f, 1.0f);

// The pattern must take its arguments in this order, two strings and then a number; trailing ones
// it does not use are ignored. Text beyond the capacity is cut, and the result is for immediate
// use, as it lies in a scratch buffer.
const char* formatted(const char* pattern, const char* a, const char* b = "", int index = 0) {
    char* text = ScratchText::next();
    std::snprintf(text, ScratchText::Capacity, pattern, a, b, index);
    return text;
}

// Separate from `formatted` because a pattern such as "%s##%d" has its number second, where
// `formatted` would pass a string.
const char* withIndex(const char* pattern, const char* text, int index) {
    char* label = ScratchText::next();
    std::snprintf(label, ScratchText::Capacity, pattern, text, index);
    return label;
}

// The resting colour stays that of the current style; red appears on hover and press.
bool redButton(const char* label, ImVec2 size = ImVec2(0, 0)) {
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kRed);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, kDarkRed);
    const bool clicked = ImGui::Button(label, size);
    ImGui::PopStyleColor(2);
    return clicked;
}

// One term of a "Check Flags" condition: its operators, then its flag.
void renderFlagCheckTerm(FlagCheck& term, int index, const FlagRegistry& registry) {
    const float width = ImGui::CalcTextSize("NOT").x + 40.0f;
    // The first term has nothing to its left to combine with, so its binary operator is not
    // offered.
    if (index > 0) {
        ImGui::SetNextItemWidth(width);
        // ImGui takes the id from the part starting at ###, so term 2 is "###flag.binary.2" with
        // no visible label. The index keeps the combos of different terms apart.
        if (ImGui::BeginCombo(withIndex("%s###flag.binary.%d", "", index), flagOperatorName(term.binary))) {
            for (int32_t code : {FlagCheck::And, FlagCheck::Or}) {
                // The id comes from the operator's code, so it stays the same whatever language
                // the label is translated to.
                if (ImGui::Selectable(withIndex("%s###binary.%d", translate(flagOperatorName(code)), code),
                                      term.binary == code)) {
                    term.binary = code;
                }
            }
            ImGui::EndCombo();
        }
    }
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo(withIndex("%s###flag.unary.%d", "", index), flagOperatorName(term.unary))) {
        for (int32_t code : {FlagCheck::None, FlagCheck::Not}) {
            if (ImGui::Selectable(withIndex("%s###unary.%d", translate(flagOperatorName(code)), code),
                                  term.unary == code)) {
                term.unary = code;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    // Leaves one operator width free on the right, for the combo's label and what follows on the
    // line.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - width);
    if (ImGui::BeginCombo(withIndex("%s###combo.flags.%d", "Flag", index), term.flag.c_str())) {
        int k = 0;
        // The term stores the flag's name rather than its bit. The running number after ## keeps
        // the ids distinct.
        for (const auto& [name, bit] : registry.entries()) {
            if (ImGui::Selectable(withIndex("%s##%d", name.c_str(), k++), false)) {
                term.flag = name;
            }
        }
        ImGui::EndCombo();
    }
}

} // namespace

const char* propertiesTitle(const FSM* fsm) {
    const Component* shown = fsm;
    if (fsm && fsm->project && !fsm->project->selection.empty()) {
        shown = *fsm->project->selection.begin();
    }
    // The two arrays are indexed by kind, so their order must follow the kind values 0 to 2. A
    // null machine gives -1 and the title " Unknown", whose leading space comes from the empty
    // icon.
    const int32_t kind = shown ? shown->kind() : -1;
    const char* icons[] = {Icons::StateMachine, Icons::State, Icons::Transition};
    const char* names[] = {"FSM", "State", "Transition"};
    const bool known = kind >= 0 && kind <= 2;
    return formatted("%s %s", known ? icons[kind] : "", known ? names[kind] : "Unknown");
}

void FSM::renderProperties() {
    ImGui::PushID(id);
    // Takes the same first element as propertiesTitle, so title and contents agree. The early
    // return needs its own PopID to keep the id stack balanced.
    if (project && !project->selection.empty()) {
        (*project->selection.begin())->renderProperties();
        ImGui::PopID();
        return;
    }
    ImGui::LabelText(keyedLabel("UUID"), "%s", uuidToBase64(uuid).c_str());
    // The field edits a copy, so the machine still has its old name when the project is asked to
    // rename it. Without a project the name is simply assigned.
    std::string edited = name;
    if (Widgets::InputText(keyedLabel("FSM Name", "input.name"), &edited)) {
        project ? project->renameFSM(this, edited) : void(name = edited);
    }
    // The last machine of a project cannot be removed, nor one that has no project.
    ImGui::BeginDisabled(!project || project->FSMs.size() == 1);
    // A width of -FLT_MIN stretches the button to the right edge of the content region.
    const bool remove = ImGui::Button(formatted("%s %s###button.remove", Icons::Delete, translate("Remove FSM")),
                                      ImVec2(-FLT_MIN, 0));
    ImGui::EndDisabled();
    if (remove && project) {
        // The current machine hands over to the first other one, in the same step.
        FSM* next = nullptr;
        // `next` stays null unless this machine is the current one. With A, B and C in map order
        // and A current, removing A selects B.
        if (project->current == this) {
            for (const auto& [key, other] : project->FSMs) {
                if (other && other != this) {
                    next = other;
                    break;
                }
            }
        }
        if (EditRecorder* recorder = EditRecorder::current()) {
            recorder->removeFSM(project, this, next);
        } else {
            // The current machine is switched before the removal, so the project does not go on
            // pointing at the removed one. After it, nothing below reads a member of this machine.
            if (project->current == this) {
                project->current = next;
            }
            project->removeFSM(this);
        }
    }
    ImGui::PopID();
}

void State::renderProperties() {
    ImGui::PushID(id);
    ImGui::LabelText(keyedLabel("ID"), "%d", id);
    Widgets::InputText(keyedLabel("State Name", "input.name"), &name);
    if (fsm) {
        bool initial = fsm->initialState == this;
        // The box is locked once checked: a machine's initial state is changed by checking another
        // state, not by clearing this one. The second test below lets just the change to checked
        // through.
        ImGui::BeginDisabled(initial);
        if (ImGui::Checkbox(keyedLabel("Set as initial state", "checkbox.set.initial.state"), &initial) && initial) {
            fsm->initialState = this;
        }
        ImGui::EndDisabled();
    }
    runnables.render();
    ImGui::PopID();
}

void Transition::renderProperties() {
    ImGui::PushID(id);
    ImGui::LabelText(keyedLabel("ID"), "%d", id);
    const EditorCatalog& catalog = EditorCatalog::instance();
    if (ImGui::BeginCombo(keyedLabel("Event Trigger", "combo.trigger"), name.empty() ? "" : translate(name.c_str()))) {
        for (int k = 0; k < int(catalog.triggers.size()); ++k) {
            const char* trigger = catalog.triggers[k];
            if (ImGui::Selectable(withIndex("%s##%d", translate(trigger), k), name == trigger)) {
                name = trigger;
                // `isAuto` is derived from the trigger name, so the two must change together.
                // Picking the timed trigger resets the flag terms to one default term, and picking
                // another drops the duration setting. Flag terms therefore survive a switch
                // between two untimed triggers.
                isAuto = name == kTriggerWaitForSeconds;
                if (isAuto) {
                    flagCheck = {FlagCheck{}};
                } else {
                    autoSetting.reset();
                }
            }
        }
        ImGui::EndCombo();
    }
    ImGui::NewLine();
    const float rounding = ImGui::GetStyle().FrameRounding;
    if (isAuto && Widgets::SectionHeader(keyedLabel("Time-based Trigger Setting", "header.transitions"), true, rounding)) {
        Widgets::GroupPanel::begin(ImVec2(8, 8));
        // The setting is created when its section is first shown open, starting with smart
        // duration and 0 seconds.
        if (!autoSetting) {
            autoSetting = AutoSetting{true, 0.0f};
        }
        if (ImGui::RadioButton("Smart Duration", autoSetting->useSmartDuration)) {
            autoSetting->useSmartDuration = true;
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s Duration will be set based on previous state's duration, such as animation length "
                              "or fade time.",
                              Icons::Info);
        }
        ImGui::SameLine();
        if (ImGui::RadioButton("Manual Duration", !autoSetting->useSmartDuration)) {
            autoSetting->useSmartDuration = false;
        }
        if (!autoSetting->useSmartDuration) {
            // AlwaysClamp holds typed values to the range as well as dragged ones: 500 becomes
            // 300. The smallest value, 0.001, is displayed as 0.00.
            ImGui::DragFloat(keyedLabel("seconds", "input.duration"), &autoSetting->duration, 0.01f, 0.001f, 300.0f,
                             "%.2f", ImGuiSliderFlags_AlwaysClamp);
        }
        Widgets::GroupPanel::end(kSection, ImDrawFlags_RoundCornersAll, rounding);
    }
    if (name == kTriggerCheckFlags &&
        Widgets::SectionHeader(keyedLabel("Flag-based Trigger Setting", "header.transitions"), true, rounding)) {
        Widgets::GroupPanel::begin(ImVec2(8, 8));
        // The index is remembered and the term erased after the loop, so the remaining terms are
        // still drawn under their own indices this frame.
        int removed = -1;
        for (int i = 0; i < int(flagCheck.size()); ++i) {
            if (flagRegistry) {
                renderFlagCheckTerm(flagCheck[size_t(i)], i, *flagRegistry);
            }
            if (i > 0) {
                ImGui::SameLine();
                if (redButton(withIndex("%s###remove.flag.%d", Icons::Delete, i))) {
                    removed = i;
                }
            }
        }
        if (ImGui::Button(formatted("%s %s###button.add.flag.check.%d", Icons::Add, translate("Add Flag Check"), id),
                          ImVec2(-FLT_MIN, 0))) {
            flagCheck.emplace_back();
        }
        Widgets::GroupPanel::end(kSection, ImDrawFlags_RoundCornersAll, rounding);
        // Term 0 has no delete button, so at least one term remains and 0 never counts as a
        // removal. The add button appends at the end, which leaves the index valid: removing 1
        // from A, B, C gives A, C.
        if (removed > 0) {
            flagCheck.erase(flagCheck.begin() + removed);
        }
    }
    ImGui::NewLine();
    ImGui::PopID();
}

} // namespace Tulm::VisualFSM
