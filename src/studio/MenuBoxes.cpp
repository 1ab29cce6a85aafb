/*
 * Implements the menus' message boxes: the base stores title, icon and message and draws the
 * message, while the derived boxes only supply texts. Titles chosen here are translated once, at
 * construction; the message is kept as given and translated again at each render.
 */
#include "studio/MenuBoxes.h"

#include "studio/TranslatedLabel.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

int PopupSoftwareUpdate::checksStarted = 0;

MenuMessageBox::MenuMessageBox(int32_t id, uint32_t flags, std::string title, std::string icon, std::string message)
    : ConfirmBoxDelegatorBase(id, flags | KeepOnClose | NoCancel), titleText(std::move(title)),
      iconText(std::move(icon)), message(std::move(message)) {}

// Passed through "%s" so that a percent sign in a translated text is not read as a format
// directive.
void MenuMessageBox::onRender() { ImGui::TextWrapped("%s", TranslatedText(message.c_str())); }

PopupSoftwareUpdate::PopupSoftwareUpdate(int32_t id, uint32_t flags)
    : MenuMessageBox(id, flags, TranslatedText("Check for update"), "\uE5D5", "Checking for update...") {
    // Counts constructions, so reopening a box that OpenMenuBox still finds registered does not
    // add to it.
    ++checksStarted;
}

PopupOpenSource::PopupOpenSource(int32_t id, uint32_t flags, std::string title, std::string icon)
    : MenuMessageBox(id, flags, std::move(title), std::move(icon), "Open Source Software Notice") {}

ConfirmBoxDelegatorG2G::ConfirmBoxDelegatorG2G(int32_t id, uint32_t flags)
    : MenuMessageBox(id, flags, TranslatedText("3D Format"), "\uE2C4", "Export a stage as a GLB scene.") {}

PopupUploadProject::PopupUploadProject(int32_t id, uint32_t flags)
    : MenuMessageBox(id, flags, TranslatedText("Upload Project"), "\uE2C6", "Upload Project") {}

PopupDownloadProject::PopupDownloadProject(int32_t id, uint32_t flags)
    : MenuMessageBox(id, flags, TranslatedText("Download Project"), "\uE2C4", "Download Project") {}

} // namespace Tulm::Studio::IntegrationUI
