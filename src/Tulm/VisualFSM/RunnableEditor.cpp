// The editors of a runnable and of a list of them, drawn in a state's property panel; they change the records in
// place and push no commands.
#include "Tulm/Core/ScratchText.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"
#include "Tulm/VisualFSM/EditorCatalog.h"
#include "Tulm/VisualFSM/FlagRegistry.h"
#include "Tulm/VisualFSM/Labels.h"
#include "Tulm/VisualFSM/Runnable.h"
#include "Tulm/VisualFSM/RunnableList.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace Tulm::VisualFSM {

namespace {

const ImVec4 kRed(1.0f, 0.0f, 0.0f, 1.0f);
const ImVec4 kDarkRed(0.8f, 0.0f, 0.0f, 1.0f);

// ImGui takes the widget's ID from the part starting at ###, so the widget keeps its identity when
// the translated text changes. A negative index leaves the number out, as for the single add
// button. The label sits in a scratch buffer that later labels reuse, so pass it on at once.
const char* iconLabel(const char* icon, const char* key, const char* id, int index) {
    char* label = ScratchText::next();
    if (index >= 0) {
        std::snprintf(label, ScratchText::Capacity, "%s %s###%s.%d", icon, translate(key), id, index);
    } else {
        std::snprintf(label, ScratchText::Capacity, "%s %s###%s", icon, translate(key), id);
    }
    return label;
}

// `pattern` must hold one %s and then one %d, in that order, because the arguments are passed on
// as they are.
const char* indexedLabel(const char* pattern, const char* text, int index) {
    char* label = ScratchText::next();
    std::snprintf(label, ScratchText::Capacity, pattern, text, index);
    return label;
}

void renderMethodSelector(Runnable& runnable) {
    const EditorCatalog& catalog = EditorCatalog::instance();
    const char* name = runnableMethodName(runnable.method);
    // A method the catalog does not list is previewed as unknown, and the record keeps its code
    // until another item is picked.
    const char* preview = catalog.hasMethod(name) ? name : translate("(unknown)");
    if (!ImGui::BeginCombo(keyedLabel("Method", "combo.method"), preview)) {
        return;
    }
    for (int k = 0; k < int(catalog.methods.size()); ++k) {
        const char* item = catalog.methods[k];
        // A name outside the method table has code -1, which equals Invalid, so an item with such
        // a name is the one marked while no method is set.
        if (ImGui::Selectable(indexedLabel("%s##%d", item, k - 1), runnable.method == runnableMethodCode(item))) {
            // Picking the method already set keeps its parameters, since setMethod resets them
            // only on a change.
            runnable.setMethod(runnableMethodCode(item));
        }
    }
    ImGui::EndCombo();
}

void renderAnimation(Runnable& runnable, int index) {
    const EditorCatalog& catalog = EditorCatalog::instance();
    char* label = ScratchText::next();
    std::snprintf(label, ScratchText::Capacity, "%s###animation.name.%d", translate("Animation"), index);
    if (ImGui::BeginCombo(label, runnable.parameters.text)) {
        for (int k = 0; k < int(catalog.animations.size()); ++k) {
            const char* item = catalog.animations[k];
            if (ImGui::Selectable(indexedLabel("%s##%d", item, k), runnable.text() == item)) {
                // A name that does not fit is refused by setText, and the previous one stays.
                runnable.setText(item);
            }
        }
        // Typing here writes straight into the record, so names the catalog does not hold can be
        // entered as well. The limit is this method's own capacity of 98, which leaves 97 bytes
        // for the name before the terminator.
        ImGui::InputText(keyedLabel("", "input.animation"), runnable.parameters.text, Runnable::kAnimationCapacity,
                         ImGuiInputTextFlags_CharsNoBlank);
        ImGui::EndCombo();
    }
    ImGui::Checkbox("Loop", &runnable.parameters.enabled);
}

void renderFade(Runnable& runnable, int index) {
    Runnable::Parameters& p = runnable.parameters;
    if (ImGui::RadioButton("Fade In", p.enabled)) {
        p.enabled = true;
    }
    ImGui::SameLine();
    if (ImGui::RadioButton("Fade Out", !p.enabled)) {
        p.enabled = false;
    }
    // The slider works on a copy: a stored 0 is shown as 0.001, yet the record keeps its 0 until
    // the user drags.
    float duration = fadeDurationShown(p.amount);
    if (ImGui::DragFloat(indexedLabel("%s###fade.duration.%d", translate("Duration"), index), &duration, 0.01f,
                         0.001f, 5.0f, "%.3f")) {
        p.amount = duration;
    }
}

// The flag list of a Set Flag (with deleting and adding flags) or an Unset Flag (choosing only).
void renderFlagList(Runnable& runnable, bool editing) {
    // A transition's runnables carry no registry, so there is no list to draw for them.
    FlagRegistry* registry = runnable.flagRegistry;
    if (!registry) {
        return;
    }
    const char* preview = runnable.text().empty() ? translate("-") : runnable.parameters.text;
    if (!ImGui::BeginCombo(keyedLabel("Flag", "combo.flags"), preview, ImGuiComboFlags_HeightLarge)) {
        return;
    }
    // Copied: choosing or deleting changes the text and the registry while the list is drawn.
    const std::string chosen(runnable.text());
    // Removal waits until the loop is over, because erasing an entry of the registry while walking
    // it could break the walk.
    std::string deleted;
    int k = 0;
    for (const auto& [name, bit] : registry->entries()) {
        const bool selected = editing && name == chosen;
        // The row spans the full width, so it must allow overlap for the delete button drawn on
        // top of it to receive the mouse.
        if (ImGui::Selectable(indexedLabel("%s##%d", name.c_str(), k), selected,
                              ImGuiSelectableFlags_AllowItemOverlap)) {
            runnable.setText(name);
        }
        if (editing) {
            ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 30.0f);
            // Three colours are pushed here and three popped after the button; the two counts must
            // stay equal.
            for (ImGuiCol colour : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) {
                ImGui::PushStyleColor(colour, ImVec4(0, 0, 0, 0));
            }
            if (ImGui::SmallButton(indexedLabel("%s###delete.flag.%d", Icons::Delete, k))) {
                deleted = name;
            }
            ImGui::PopStyleColor(3);
        }
        ++k;
    }
    if (!deleted.empty()) {
        registry->remove(deleted);
        // Compared with the name chosen before the list was drawn. The reset clears the whole text
        // array, so a new name being typed behind the chosen one goes too.
        if (equalsIgnoringCase(deleted, chosen)) {
            runnable.resetParameters();
        }
    }
    if (editing) {
        ImVec4 line = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
        line.w = 0.1f;
        Widgets::SeparatorBar(line, 1.0f, -8.0f, 4.0f);
        // The name being typed lives after the chosen name in the same array; a name that fills it leaves no room.
        const size_t capacity = runnable.pendingFlagCapacity();
        // One character and its terminator need two bytes; with less room the input field and the
        // add button are left out.
        if (capacity >= 2) {
            char* pending = runnable.pendingFlagText();
            // With this flag the call returns true on Enter and not on each keystroke, so a
            // half-typed name is not added.
            const bool entered = ImGui::InputText("###add.flag.check", pending, capacity,
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
            ImGui::SameLine();
            // Drawn before the test below: inside the ||, it would be skipped in the frame in
            // which Enter is pressed.
            const bool clicked = ImGui::Button(Icons::Add);
            if ((entered || clicked) && pending[0] != '\0') {
                registry->add(std::string_view(pending, strnlen(pending, capacity)));
                // The whole region is zeroed so that no remains of the typed name stay behind the
                // chosen one.
                std::memset(pending, 0, capacity);
            }
        }
    }
    ImGui::EndCombo();
}

} // namespace

void Runnable::renderEditor(int index) {
    // The index scopes the IDs below, so fixed labels such as "Active" or "Loop" do not clash
    // between two runnables of one list.
    ImGui::PushID(index);
    renderMethodSelector(*this);
    // Read after the selector has run, so a newly picked method shows its own, freshly reset
    // parameters in the same frame.
    switch (method) {
    case SetActive:
        ImGui::Checkbox("Active", &parameters.enabled);
        break;
    case PlayAnimation:
        renderAnimation(*this, index);
        break;
    case Fade:
        renderFade(*this, index);
        break;
    case SetOpacity:
        ImGui::DragFloat(indexedLabel("%s###opacity.%d", translate("Opacity"), index), &parameters.amount, 0.01f,
                         0.0f, 1.0f, "%.3f");
        break;
    case SetAutoRotate:
        ImGui::Checkbox("Enable Auto-Rotate", &parameters.enabled);
        break;
    case SetFlag:
        renderFlagList(*this, true);
        break;
    case UnsetFlag:
        renderFlagList(*this, false);
        break;
    case NavigateTo:
        ImGui::InputText(keyedLabel("Stage Name", "input.navigate.stage"), parameters.text, kTextCapacity,
                         ImGuiInputTextFlags_CharsNoBlank);
        ImGui::InputFloat3("Position", parameters.position, "%.3f");
        break;
    default:
        break;
    }
    ImGui::PopID();
}

void RunnableList::render() {
    const float rounding = ImGui::GetStyle().FrameRounding;
    if (!Widgets::SectionHeader(keyedLabel("Runnables", "header.runnables"), true, rounding)) {
        return;
    }
    Widgets::GroupPanel::begin(ImVec2(8, 8));
    const EditorCatalog& catalog = EditorCatalog::instance();
    int removed = -1;
    for (int i = 0; i < int(items.size()); ++i) {
        const RunnableDescription description = Runnable::describe(items[i], catalog);
        char* header = ScratchText::next();
        // The description changes while the parameters are edited; the fixed ID after ### keeps
        // the entry open meanwhile.
        std::snprintf(header, ScratchText::Capacity, "%s###runnable.%d", description.text, i);
        const bool invalid = description.validity != Runnable::NONE;
        if (invalid) {
            ImGui::PushStyleColor(ImGuiCol_Text, kRed);
        }
        const bool open = Widgets::SectionHeader(header, false, rounding);
        // Popped before the editor is drawn, so only the header of an invalid runnable turns red.
        if (invalid) {
            ImGui::PopStyleColor();
        }
        // Leaves before the inner group panel begins, which keeps its begin and end calls paired.
        if (!open) {
            continue;
        }
        Widgets::GroupPanel::begin(ImVec2(8, 8));
        items[i].renderEditor(i);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kRed);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, kDarkRed);
        if (ImGui::Button(iconLabel(Icons::Delete, "Remove Runnable", "button.remove", i), ImVec2(-FLT_MIN, 0))) {
            // Only noted here: erasing now would shift the items that the loop has still to draw.
            removed = i;
        }
        ImGui::PopStyleColor(2);
        Widgets::GroupPanel::end(ImVec4(0.2f, 0.2f, 0.2f, 1.0f), ImDrawFlags_RoundCornersAll, rounding);
    }
    const bool add = ImGui::Button(iconLabel(Icons::Add, "Add Runnable", "button.add", -1), ImVec2(-FLT_MIN, 0));
    Widgets::GroupPanel::end(ImVec4(0.15f, 0.15f, 0.15f, 1.0f), ImDrawFlags_RoundCornersAll, rounding);
    if (removed >= 0) {
        items.erase(items.begin() + removed);
    }
    if (add) {
        append();
    }
}

} // namespace Tulm::VisualFSM
