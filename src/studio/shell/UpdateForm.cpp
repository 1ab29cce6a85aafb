#include "studio/shell/UpdateForm.h"

#include "studio/core/GlobalContext.h"
#include "studio/shell/VersionChecker.h"

#include <imgui.h>

namespace Tulm::Studio {

UpdateForm::UpdateForm(VersionChecker& checker) : checker(checker) {
    checker.update();
}

void UpdateForm::render(GlobalContext& global) {
    global.SetLayoutMode(-1);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("Update Required", nullptr, flags)) {
        ImGui::TextUnformatted("This version of Velmora can no longer be used. Please install the latest version.");
        ImGui::Text("This version: %s", VersionChecker::ProgramVersion);
        ImGui::Text("Latest version: %s", checker.latest.c_str());
        ImGui::Text("Oldest version allowed: %s", checker.minimum.c_str());
    }
    ImGui::End();
}

} // namespace Tulm::Studio
