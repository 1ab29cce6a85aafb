/*
 * Fills the display with an opaque backdrop and draws one gate window on it, whose content depends
 * on the checker's latest version. At 1.0.0-0 or below it offers a retry; above that it lists the
 * versions and a button that leads to the download page and asks the main window to quit. The form
 * keeps no state of its own: it reads the checker again in each render, so new version numbers
 * change what it shows.
 */
#include "studio/shell/UpdateForm.h"

#include "studio/account/ServerSettings.h"
#include "studio/account/VersionChecker.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/StudioWindow.h"
#include "studio/files/PlatformServices.h"
#include "studio/shell/detail/GateForm.h"
#include "studio/widgets/TranslatedLabel.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio {

UpdateForm::Opener UpdateForm::opener = TulmStudio_OpenPath;

UpdateForm::UpdateForm(VersionChecker& checker) : checker(checker) {}

void UpdateForm::render(GlobalContext& global) {
    using namespace IntegrationUI;
    global.SetLayoutMode(-1);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImDrawList* background = ImGui::GetBackgroundDrawList();
    // Passing false replaces the current clip rectangle instead of intersecting with it, so the
    // fill reaches the whole display.
    background->PushClipRect(ImVec2(0, 0), display, false);
    background->AddRectFilled(ImVec2(0, 0), display, IM_COL32(32, 32, 32, 255));
    background->PopClipRect();

    const GateWindow window("##window.update.form", 640.0f);
    if (!window.drawn) {
        return;
    }
    const VersionChecker::Version& current = checker.currentVersion;
    const VersionChecker::Version& latest = checker.latestVersion;
    const VersionChecker::Version& minimum = checker.minimumVersion;
    // 1.0.0-0 stands for "no answer", so a reported 1.0.0-0 lands here too, while 1.0.0-1 takes
    // the update branch.
    if (latest <= VersionChecker::Version{1, 0, 0, 0}) {
        {
            const FontScope font(FontDefaultLarge);
            ImGui::TextUnformatted(IntegrationUI::TranslatedText("Cannot connect to server."));
        }
        GateGap();
        {
            const FontScope font(FontDefaultMedium);
            ImGui::TextWrapped("%s", IntegrationUI::TranslatedText("Please check your network connection and retry."));
            GateGap();
            // A width of -FLT_MIN stretches the button to the right edge of the content area.
            if (ImGui::Button(IntegrationUI::TranslatedText("Retry"), ImVec2(-FLT_MIN, 0))) {
                checker.recheck(true);
            }
        }
        return;
    }
    {
        const FontScope font(FontDefaultLarge);
        ImGui::TextUnformatted(IntegrationUI::TranslatedText("Velmora Update Required."));
    }
    const FontScope font(FontDefaultMedium);
    char text[160];
    GateGap();
    std::snprintf(text, sizeof text, "v%d.%d.%d-%d (current) < v%d.%d.%d-%d (minimum)", current.major, current.minor,
                  current.patch, current.fix, minimum.major, minimum.minor, minimum.patch, minimum.fix);
    ImGui::TextUnformatted(text);
    GateGap();
    std::snprintf(text, sizeof text, "v%d.%d.%d-%d is available.", latest.major, latest.minor, latest.patch,
                  latest.fix);
    ImGui::TextUnformatted(text);
    GateGap();
    if (ImGui::Button(IntegrationUI::TranslatedText("Open Download Page"), ImVec2(-FLT_MIN, 0))) {
        const std::string base = ServerSettings::acceptBaseUrl(checker.serverBase);
        // An empty result means the address was refused, and then nothing is opened.
        if (!base.empty() && opener) {
            opener(ServerSettings::endpoint(base, "/api/v1/download").c_str());
        }
        if (global.window) {
            global.window->quit = true;
        }
    }
}

} // namespace Tulm::Studio
