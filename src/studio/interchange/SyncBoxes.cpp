/*
 * Shows the boxes for sending a project to a server and for fetching one, and acts on how they
 * end. MenuBarCallbacks opens each box under a fixed id and gives it a completion. While the box
 * is open, resolveResult watches the transfer state, which is filled from elsewhere, and passes a
 * final result on; onClose then hands that result to the completion. Only a download that is done
 * and has a path goes further and opens its file.
 */
#include "studio/interchange/SyncBoxes.h"

#include "studio/widgets/ConfirmBoxFlags.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/interchange/FileAction.h"
#include "studio/core/GlobalContext.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/Project.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

SyncTransferBox::SyncTransferBox(int32_t id, uint32_t flags) : ConfirmBoxDelegatorBase(id, flags | NoButtons) {}

void SyncTransferBox::onRender() {
    ImGui::TextUnformatted(transfer.result == 0 ? TranslatedText("Transferring...") : "");
}

void SyncTransferBox::resolveResult(int* result, bool, bool) {
    // A running transfer's 0 leaves *result as the caller set it; just 1, 2 and 3 are passed on.
    // The two click arguments are ignored.
    if (transfer.result >= 1 && transfer.result <= 3) {
        *result = transfer.result;
    }
}

PopupUploadProject::PopupUploadProject(int32_t id, uint32_t flags, Completion completion)
    : SyncTransferBox(id, flags), completion(std::move(completion)) {}

void PopupUploadProject::onClose(int result) {
    if (completion) {
        completion(result);
    }
}

const char* PopupUploadProject::title() {
    return TranslatedText("Upload Project");
}

PopupDownloadProject::PopupDownloadProject(int32_t id, uint32_t flags, Completion completion)
    : SyncTransferBox(id, flags), completion(std::move(completion)) {}

void PopupDownloadProject::onClose(int result) {
    if (completion) {
        // The path goes along whatever the result is, so the completion has to look at the result
        // before using it.
        completion(result, transfer.path);
    }
}

const char* PopupDownloadProject::title() {
    return TranslatedText("Download Project");
}

PopupUploadProject* MenuBarCallbacks::OpenUpload() {
    const Project* project = GlobalContext::Instance()->project;
    ConfirmBoxManager& manager = ConfirmBoxManager::instance();
    if (!project || project->filePath.empty() || manager.find(UploadBoxId)) {
        return nullptr;
    }
    return manager.openWithId<PopupUploadProject>(UploadBoxId, &MenuBarCallbacks::onUploadClosed);
}

PopupDownloadProject* MenuBarCallbacks::OpenDownload() {
    ConfirmBoxManager& manager = ConfirmBoxManager::instance();
    if (manager.find(DownloadBoxId)) {
        return nullptr;
    }
    return manager.openWithId<PopupDownloadProject>(DownloadBoxId, &MenuBarCallbacks::onDownloadClosed);
}

void MenuBarCallbacks::onUploadClosed(int) {}

void MenuBarCallbacks::onDownloadClosed(int result, const std::string& path) {
    if (result == 2 && !path.empty()) {
        FileAction::OpenProject(path);
    }
}

} // namespace Tulm::Studio::IntegrationUI
