/*
 * Opens the upload and download boxes and reacts when they close. Both openers first look for a
 * box registered under their id and create one only when there is none, so a box in use keeps its
 * state. The download opener runs behind the unsaved-work guard, and its close handler opens the
 * project that was fetched.
 */
#include "studio/account/MenuBarCallbacks.h"

#include "studio/account/PopupDownloadProject.h"
#include "studio/account/PopupUploadProject.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/Project.h"
#include "studio/interchange/FileAction.h"
#include "studio/interchange/UnsavedWork.h"
#include "studio/widgets/ConfirmBoxFlags.h"
#include "studio/widgets/ConfirmBoxManager.h"

#include <memory>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The registered box of the id asked to show again; null when none is registered.
template <typename T> T* shownAgain(int32_t id) {
    // The cast to T is unchecked, so an id must stay tied to one box type.
    ConfirmBoxDelegatorBase* box = ConfirmBoxManager::instance().find(id);
    if (box) {
        box->flags |= OpenRequest;
    }
    return static_cast<T*>(box);
}

PopupDownloadProject* openDownload() {
    if (PopupDownloadProject* box = shownAgain<PopupDownloadProject>(MenuBarCallbacks::DownloadBoxId)) {
        return box;
    }
    return ConfirmBoxManager::instance().openWithId<PopupDownloadProject>(MenuBarCallbacks::DownloadBoxId,
                                                                          &MenuBarCallbacks::onDownloadClosed);
}

} // namespace

PopupUploadProject* MenuBarCallbacks::OpenUpload() {
    const Project* project = GlobalContext::Instance()->project;
    if (!project || project->filePath.empty()) {
        return nullptr;
    }
    if (PopupUploadProject* box = shownAgain<PopupUploadProject>(UploadBoxId)) {
        return box;
    }
    return ConfirmBoxManager::instance().openWithId<PopupUploadProject>(UploadBoxId, &MenuBarCallbacks::onUploadClosed);
}

PopupDownloadProject* MenuBarCallbacks::OpenDownload() {
    // The question may answer in a later frame, after this call returned.
    auto opened = std::make_shared<PopupDownloadProject*>(nullptr);
    // The lambda holds its own share of the slot, so a late answer still writes to live memory.
    UnsavedWork::Guard("Download Project", [opened] { *opened = openDownload(); });
    return *opened;
}

void MenuBarCallbacks::onUploadClosed(PopupUploadProject*, int) {}

void MenuBarCallbacks::onDownloadClosed(PopupDownloadProject*, int result, const std::string& path) {
    // The download box gives 2 for success, 1 for cancel and 3 for failure, and it may pass a path
    // with any of them, so the path alone proves nothing.
    if (result == 2 && !path.empty()) {
        FileAction::OpenProject(path);
    }
}

} // namespace Tulm::Studio::IntegrationUI
