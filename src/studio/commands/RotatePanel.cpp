/*
 * Draws a slider that turns the selection while it is dragged, and a menu for choosing the pivot.
 * The first change of a drag pushes one transform command, and later changes add to it, so a drag
 * is one history entry. The state carries the command and the angles from frame to frame.
 * finishFrame has to run after the panel is drawn and before it is drawn again, as each drawing
 * overwrites the release mark.
 */
#include "studio/commands/RotatePanel.h"

#include "studio/commands/CommandContext.h"
#include "studio/commands/CommandManager.h"
#include "studio/commands/CommandPlanObjectTransformMultiple.h"
#include "studio/commands/CommandText.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <numbers>
#include <string>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr float kSliderWidth = 180.0f;
const ImU32 kWhite = IM_COL32(255, 255, 255, 255);

// The translated text, "###" and the fixed id; "##" and the id when there is no text.
std::string label(const char* key, const char* id) {
    // ImGui takes the id from what follows the three hashes, so a widget keeps its identity when
    // the translation changes.
    const char* text = commandText(key);
    return (text && *text ? std::string(text) + "###" : std::string("##")) + id;
}

// Whether the command the state holds is still the one it pushed and still the manager's current edit.
bool stillHeld(const RotatePanelState& state, const CommandManager& manager) {
    // The pointer alone is not enough: a released slot can be handed out again at the same
    // address, but then its generation differs.
    return state.command && manager.commandPool()->generation(state.command) == state.commandGeneration &&
           manager.isCurrent(state.command);
}

// Applies only the step since the last call: with the slider at 30 and 20 already applied, it
// turns by 10 degrees, about 0.1745 radians.
void rotate(RotatePanelState& state, const Selection& selection, CommandManager& manager) {
    const double angle = double(state.sliderDegrees - state.appliedDegrees) / 180.0 * std::numbers::pi;
    const mat4 rotation = mat4::rotation(angle, double3(0.0, -1.0, 0.0));
    // The held command may have been undone, released or followed by another since the last frame.
    // It is then dropped without being touched, and the step starts a new one.
    if (state.commandOpen && !stillHeld(state, manager)) {
        state.commandOpen = false;
        state.command = nullptr;
    }
    if (!state.commandOpen) {
        state.command = manager.push<CommandPlanObjectTransformMultiple>(selection, rotation, state.pivotMode);
        state.command->redo();
        // Kept beside the pointer for stillHeld to compare in later frames.
        state.commandGeneration = manager.commandPool()->generation(state.command);
        state.commandOpen = true;
    } else {
        state.command->applyMore(rotation);
    }
    // Without this the next change would apply the whole slider angle again.
    state.appliedDegrees = state.sliderDegrees;
}

void renderPivotMenu(RotatePanelState& state) {
    ImGui::TextUnformatted(CommandIcon::Pivot);
    ImGui::SameLine();
    if (!ImGui::BeginMenu(label("Pivot", "plannable.pivot").c_str())) {
        return;
    }
    // Keeps the menu open after a click, so that modes can be tried one after another.
    ImGui::PushItemFlag(ImGuiItemFlags_SelectableDontClosePopup, true);
    for (int mode = 0; mode < 3; ++mode) {
        if (ImGui::MenuItem(commandText(CommandPlanObjectTransformMultiple::kPivotLabels[mode]), nullptr,
                            state.pivotMode == mode)) {
            // Read when a command is pushed, so a new mode takes effect with the next command and
            // not in one already open.
            state.pivotMode = mode;
        }
        if (mode == 0) {
            ImGui::Separator();
        }
    }
    ImGui::PopItemFlag();
    ImGui::EndMenu();
}

} // namespace

RotatePanelState& RotatePanelState::instance() {
    static RotatePanelState state;
    return state;
}

// Ends the drag: the slider springs back to zero and the next change pushes a new command. A
// release with no command open is left for the next drawing to overwrite.
void RotatePanelState::finishFrame() {
    if (commandOpen && sliderReleased) {
        appliedDegrees = 0.0f;
        sliderDegrees = 0.0f;
        command = nullptr;
        commandGeneration = 0;
        commandOpen = false;
        sliderReleased = false;
    }
}

void RenderRotatePanel(RotatePanelState& state, const Selection& selection, CommandManager& manager) {
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, kWhite);
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, kWhite);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, 2.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_GrabRounding, 8.0f);

    ImGui::TextUnformatted(CommandIcon::Rotate);
    ImGui::SameLine();
    // Taken before the slider is drawn, because the slider moves the cursor on. The track line
    // uses it and is drawn first, so the grab lies over it.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetFrameHeight();
    state.sliderRect[0] = at.x;
    state.sliderRect[1] = at.y;
    state.sliderRect[2] = kSliderWidth;
    state.sliderRect[3] = height;
    // The track: the frame itself is transparent.
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + height * 0.5f),
                                        ImVec2(at.x + kSliderWidth, at.y + height * 0.5f), kWhite, 1.0f);
    ImGui::SetNextItemWidth(kSliderWidth);
    // True only in frames where the value changed, so holding the grab still adds no step. The
    // empty format hides the number.
    if (ImGui::SliderFloat("###slider.degrees", &state.sliderDegrees, -90.0f, 90.0f, "")) {
        rotate(state, selection, manager);
    }
    // Asks about the last item drawn, so it has to stay ahead of the pivot menu.
    state.sliderReleased = ImGui::IsItemDeactivated();

    // The counts match the three style variables and five colours pushed above; change them
    // together.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(5);

    renderPivotMenu(state);
}

void RenderRotatePanel(RotatePanelState& state, const Selection& selection) {
    RenderRotatePanel(state, selection, CommandContext::Instance().manager);
}

} // namespace Tulm::Studio::IntegrationUI
