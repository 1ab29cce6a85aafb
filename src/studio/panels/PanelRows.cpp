/*
 * Builds the rows that the property panels share, on top of ImGui and the Tulm widgets. Editable
 * rows write straight into the caller's data and report the edit; raising flags or recording
 * commands is left to the caller. The one piece of user state kept here is the 2D or 3D mode,
 * which all coordinate rows read and switch together.
 */
#include "studio/panels/PanelRows.h"

#include "studio/widgets/NumberText.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/CoordinateSystem.h"
#include "studio/document/Identifiable.h"
#include "studio/document/LocaleString.h"
#include "studio/document/ScratchText.h"

#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <array>
#include <cfloat>
#include <cstdio>
#include <string>

namespace Tulm::Studio::IntegrationUI {

bool RenderIdentityPanel(Identifiable* object, bool showName) {
    if (!object) {
        return false;
    }
    ImGui::LabelText(TranslatedLabel("ID"), "%d", object->id);
    // The empty value reserves the row and draws its label. SameLine then goes back to the start
    // of the line, where the framed text takes the value's place; FLT_MIN is used because an
    // offset of exactly 0 would mean "after the last item".
    ImGui::LabelText(TranslatedLabel("UUID"), "%s", "");
    ImGui::SameLine(FLT_MIN, 0);
    const std::string base64 = uuidToBase64(object->uuid);
    Tulm::Widgets::FramedText(base64.c_str());
    ImGui::SameLine(0, 0);
    const int colors = Tulm::Widgets::PushTransparentButtonStyle();
    if (ImGui::Button((std::string(Icons::Copy) + "###button.uuid.copy").c_str(), ImVec2(24, 24))) {
        ImGui::SetClipboardText(base64.c_str());
    }
    // The push returned how many colours it set, and exactly that many must be popped.
    ImGui::PopStyleColor(colors);
    bool changed = false;
    const bool immutable = object->state & Statable::Immutable;
    if (showName) {
        // Only the name is disabled here. The copy button still works on an immutable object
        // unless an enclosing PanelScope disables the whole panel.
        ImGui::BeginDisabled(immutable);
        changed = Tulm::Widgets::InputText(TranslatedLabel("Name"), &object->name);
        ImGui::EndDisabled();
    }
    if (immutable) {
        RenderValueRow(TranslatedLabel("Immutable"), TranslatedText("True"));
    }
    return changed;
}

void RenderValueRow(const char* label, const char* value) {
    Tulm::Widgets::FramedText(value);
    // The value stands left and the label right, as in ImGui's own fields. The offset depends on
    // the item width, not on the value, so the labels of successive rows line up.
    ImGui::SameLine(ImGui::CalcItemWidth() + ImGui::GetStyle().ItemSpacing.x);
    Tulm::Widgets::FramedText(label);
}

void RenderWarningBanner(const char* text) {
    char* line = ScratchText::next();
    // Text that does not fit the scratch buffer is cut off by snprintf.
    std::snprintf(line, ScratchText::Capacity, "%s  %s", Icons::Warning, text);
    const ImVec4 background(1, 1, 0, 1);
    const ImVec4 foreground = ImGui::GetStyle().Colors[ImGuiCol_FrameBg];
    Tulm::Widgets::FramedTextEx(line, &background, &foreground, ImVec2(-FLT_MIN, 0));
}

uint32_t RenderLocaleStringEditor(LocaleString& text, int lines) {
    const LocaleConfig& config = LocaleConfig::current();
    // Return ends a label's edit, as in a one-line field, and is not stored; a label shown on several lines takes
    // its line breaks with Ctrl+Return.
    const ImGuiInputTextFlags flags = lines > 0 ? ImGuiInputTextFlags_CtrlEnterForNewLine : 0;
    uint32_t edited = 0;
    for (int i = 0; i < LocaleString::Count; ++i) {
        // A locale with a flag below 1 gets no field, and its stored text stays untouched.
        if (config.flags[i] < 1) {
            continue;
        }
        if (Tulm::Widgets::InputText(TranslatedLabel(TextTable::kLocales[i]), &text.texts[i], flags, lines)) {
            // An edit in locale 2 alone returns 1 << 2 = 4; zero means nothing was edited.
            edited |= 1u << i;
        }
    }
    return edited;
}

// Returns a reference so that callers can switch the mode as well as read it. It starts in 3D and
// is not saved by this code.
bool& CoordinateTextIn2D() {
    static bool in2D = false;
    return in2D;
}

void RenderCoordinateText(const double position[3]) {
    bool& in2D = CoordinateTextIn2D();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    char* button = ScratchText::next();
    // ImGui takes the id from the part after ###, so the button remains the same widget when its
    // glyph changes with the mode.
    std::snprintf(button, ScratchText::Capacity, "%s###button.coordinate.mode",
                  TranslatedText(in2D ? Icons::Coordinates2D : Icons::Coordinates3D));
    // The switch happens before the text is formatted, so the numbers change in this frame and the
    // button's glyph in the next.
    if (ImGui::Button(button, ImVec2(0, 0))) {
        in2D = !in2D;
    }
    ImGui::SameLine();
    ImGui::PushItemWidth(-FLT_MIN);
    char* text = ScratchText::next();
    if (in2D) {
        // The 2D form drops the height and negates z: (3, 5, -7) reads [ 3, 7 ] in 2D and [ 3, 5,
        // -7 ] in 3D, number format aside.
        FormatNumbers(text, ScratchText::Capacity, "[ %f, %f ]", position[0], -position[2]);
    } else {
        FormatNumbers(text, ScratchText::Capacity, "[ %f, %f, %f ]", position[0], position[1], position[2]);
    }
    ImGui::InputText("###text.coordinate", text, ScratchText::Capacity, ImGuiInputTextFlags_ReadOnly);
    ImGui::PopItemWidth();
    ImGui::PopStyleVar();
}

bool DragVector3Field(const char* label, double value[3]) {
    CNumericScope numbers;
    return Tulm::Widgets::DragDouble3(label, value, "%.3f", 0, 0.1f, 0.0f, 0.0f);
}

namespace {
// NoOptions removes ImGui's right-click menu, so the user cannot switch these fields away from the
// RGB display.
constexpr ImGuiColorEditFlags kColorFieldFlags = ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_NoDragDrop |
                                                 ImGuiColorEditFlags_NoSidePreview | ImGuiColorEditFlags_NoTooltip |
                                                 ImGuiColorEditFlags_NoOptions;
} // namespace

bool ColorEditField(const char* label, float rgb[3]) {
    return Tulm::Widgets::PickerPopup(label, 3, rgb, kColorFieldFlags);
}

bool ColorEditFieldRGBA(const char* label, float rgba[4]) {
    return Tulm::Widgets::PickerPopup(label, 4, rgba, kColorFieldFlags);
}

const char* const* AxisConventionNames() {
    // The document's own names of the conventions, in its order.
    static const auto names = [] {
        std::array<const char*, kAxisConventionCount> list{};
        for (int i = 0; i < kAxisConventionCount; ++i) {
            list[static_cast<size_t>(i)] = CoordinateSystem::name(i);
        }
        return list;
    }();
    return names.data();
}

bool RenderAxisConventionCombo(const char* label, int* index, const char* noneText) {
    const char* const* names = AxisConventionNames();
    // Any index outside 0 to 7 counts as unknown and previews as noneText, or as empty text when
    // there is none; this also keeps the array access in range.
    const bool known = *index >= 0 && *index < kAxisConventionCount;
    const char* preview = known ? TranslatedText(names[*index]) : (noneText ? noneText : "");
    bool clicked = false;
    if (Tulm::Widgets::BeginCombo(label, preview)) {
        if (noneText) {
            // Each entry's id equals the index it stores, so -1 cannot clash with the conventions
            // 0 to 7.
            ImGui::PushID(-1);
            if (Tulm::Widgets::SelectableFrame(noneText, *index == -1)) {
                *index = -1;
                clicked = true;
            }
            ImGui::PopID();
        }
        for (int i = 0; i < kAxisConventionCount; ++i) {
            ImGui::PushID(i);
            // A choice is reported without comparing it to the old index, so picking the current
            // entry again may also answer true.
            if (Tulm::Widgets::SelectableFrame(TranslatedText(names[i]), *index == i)) {
                *index = i;
                clicked = true;
            }
            ImGui::PopID();
        }
        Tulm::Widgets::EndCombo();
    }
    return clicked;
}

} // namespace Tulm::Studio::IntegrationUI
