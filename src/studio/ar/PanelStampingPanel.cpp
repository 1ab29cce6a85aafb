// The panel-stamping tool's panel: what a drag does, and why it cannot make a panel here.
#include "studio/ar/PanelStampingModeInteractionHandler.h"

#include "studio/core/GlobalContext.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/UI/Icons.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

// Runs every frame the panel is shown. The collapsed case returns before the wrap position is
// pushed, so the push and pop below stay paired.
void PanelStampingModeInteractionHandler::renderPanel() {
    if (!TranslatedCollapsingHeader("Mode - Stamp Panel", true)) {
        return;
    }
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextDisabled("%s", TranslatedText("Drag over the floor and let go where the panel goes: an info panel is "
                                             "made there, in the layer new models go to. A click alone makes none; "
                                             "hold Space to move the camera."));
    const Project* project = GlobalContext::Instance()->project;
    const char* why = nullptr;
    // The stage is tested first because targetLayer() returns null for a missing stage too, and
    // would give the wrong reason. It also returns null while another tool is current, so this
    // panel is meant for the time the tool is active.
    if (!project || !project->selection().currentStage()) {
        why = "No stage is current: choose one in the hierarchy.";
    } else if (!targetLayer()) {
        why = "No layer of this stage takes panels (the red dot): add a layer that takes models.";
    }
    if (why) {
        // The translation is passed as an argument, so a percent sign in it is not read as a
        // format.
        ImGui::TextColored(ImVec4(1.0f, 0.75f, 0.25f, 1.0f), "%s %s", Icons::Warning, TranslatedText(why));
    }
    ImGui::PopTextWrapPos();
}

} // namespace Tulm::Studio::IntegrationUI
