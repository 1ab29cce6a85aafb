/*
 * Implements two confirm boxes and the functions that open them. Making the update box asks the
 * shared version checker to refresh; its render then compares the checker's versions and ends with
 * an up-to-date line or a download button. A click on that button passes the server address
 * through a check before the opener gets the URL. The notice box shows text embedded in the
 * program inside a scrolling child area.
 */
#include "studio/shell/UpdatePopups.h"

#include "studio/widgets/ConfirmBoxFlags.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/account/ServerSettings.h"
#include "studio/account/VersionChecker.h"
#include "studio/shell/detail/GateForm.h"
#include "studio/files/PlatformServices.h"

#include "EmbeddedResources.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Net/HttpClient.h"
#include "Tulm/UI/Icons.h"

#include <imgui.h>

#include <cfloat>

namespace Tulm::Studio::IntegrationUI {

namespace {


void centredText(const char* text) {
    const float width = ImGui::GetWindowWidth();
    // Half of the space left over goes before the text: a 100-pixel text in a 400-pixel window
    // starts at 150.
    ImGui::SetCursorPosX((width - ImGui::CalcTextSize(text).x) / 2);
    ImGui::TextUnformatted(text);
}

void spacer() {
    ImGui::Dummy(ImVec2(0, 20));
}

} // namespace

PopupSoftwareUpdate::Opener PopupSoftwareUpdate::opener = TulmStudio_OpenPath;

// The refresh belongs here because onRender runs repeatedly and would repeat the request. NoCancel
// is added to whatever flags the caller passes.
PopupSoftwareUpdate::PopupSoftwareUpdate(int32_t id, uint32_t flags) : ConfirmBoxDelegatorBase(id, flags | NoCancel) {
    VersionChecker::instance().refresh(true);
}

const char* PopupSoftwareUpdate::title() {
    return TranslatedText("Check for update");
}

bool PopupSoftwareUpdate::IsUpToDate() {
    const VersionChecker& checker = VersionChecker::instance();
    // A build newer than the server's latest also counts as up to date, such as 1.6.4-5 against
    // 1.6.4-4.
    return checker.currentVersion >= checker.latestVersion;
}

bool PopupSoftwareUpdate::OpenDownloadPage(const std::string& serverBase) {
    std::string base = serverBase;
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    const std::string url = base + "/velmora-server/api/v1/download";
    // Any other scheme would hand a local file or program to the desktop's opener; plain http only for the
    // server on this machine.
    if (ServerSettings::acceptBaseUrl(base).empty()) {
        Tulm::Logger::warn("PopupSoftwareUpdate::onRender() -> download page refused : {}",
                           Tulm::Net::HttpClient::displayUrl(url));
        return false;
    }
    // A null opener gives false without a call; otherwise 0 from the opener means success.
    return opener && opener(url.c_str()) == 0;
}

void PopupSoftwareUpdate::onRender() {
    const VersionChecker& checker = VersionChecker::instance();
    const VersionChecker::Version& current = checker.currentVersion;
    const VersionChecker::Version& latest = checker.latestVersion;
    char text[128];
    spacer();
    {
        FontScope font(FontDefaultMedium);
        std::snprintf(text, sizeof text, "Velmora v%d.%d.%d-%d", current.major, current.minor, current.patch,
                      current.fix);
        centredText(text);
    }
    spacer();
    if (IsUpToDate()) {
        centredText(TranslatedText("Velmora is up to date."));
        spacer();
        return;
    }
    // Pushed after the early return above, so that the push and the pop at the end stay paired.
    ImGui::PushItemWidth(-FLT_MIN);
    // snprintf cuts a long translation at 127 bytes instead of writing past the buffer.
    std::snprintf(text, sizeof text, "v%d.%d.%d-%d %s", latest.major, latest.minor, latest.patch, latest.fix,
                  TranslatedText("available"));
    centredText(text);
    spacer();
    if (ImGui::Button(TranslatedLabel("Open Download Page"), ImVec2(-FLT_MIN, 0))) {
        OpenDownloadPage(checker.serverBase);
    }
    ImGui::PopItemWidth();
}

PopupOpenSource::PopupOpenSource(int32_t id, uint32_t flags, std::string title, std::string icon)
    : ConfirmBoxDelegatorBase(id, flags | NoCancel), titleText(std::move(title)), iconText(std::move(icon)) {}

std::string_view PopupOpenSource::NoticeText() {
    const auto bytes = Tulm::EmbeddedResources::find("notice/open-source-notice.txt");
    // The view points straight at the embedded bytes, which need not end in a null character;
    // readers must use its size.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void PopupOpenSource::onRender() {
    if (ImGui::BeginChild("###scroll.area", ImVec2(ImGui::GetContentRegionAvail().x, 480), true)) {
        FontScope font(FontDefaultSmall);
        const std::string_view text = NoticeText();
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
    }
    // ImGui wants EndChild even when BeginChild returned false, so it stays outside the condition.
    ImGui::EndChild();
}

void OpenSoftwareUpdate() {
    ConfirmBoxManager& manager = ConfirmBoxManager::instance();
    // A registered box is shown again without asking the server a second time.
    if (!manager.find(ConfirmBoxManager::idOf<PopupSoftwareUpdate>())) {
        manager.open<PopupSoftwareUpdate>();
    }
}

void OpenOpenSourceNotice() {
    ConfirmBoxManager::instance().open<PopupOpenSource>(std::string(TranslatedText("Open Source Software Notice")),
                                                        std::string(Icons::OpenSource));
}

} // namespace Tulm::Studio::IntegrationUI
