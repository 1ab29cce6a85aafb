#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// Where a server transfer stands: 0 running, then 1 cancelled, 2 done or 3 failed; the project file it produced.
struct SyncTransferState {
    int result = 0;
    std::string path;
};

// A box of the server sync that shows its transfer and closes with the transfer's result, not with buttons. The
// transfer itself belongs to the sync service, which fills the state. Main thread only.
class SyncTransferBox : public ConfirmBoxDelegatorBase {
public:
    SyncTransferBox(int32_t id, uint32_t flags);

    void onRender() override;
    void resolveResult(int* result, bool confirmClicked, bool cancelClicked) override;

    SyncTransferState transfer;
};

// The upload box.
class PopupUploadProject : public SyncTransferBox {
public:
    using Completion = std::function<void(int result)>;
    PopupUploadProject(int32_t id, uint32_t flags, Completion completion);

    void onClose(int result) override;
    const char* title() override;

    Completion completion;
};

// The download box: hands its result, with the downloaded file, to its completion.
class PopupDownloadProject : public SyncTransferBox {
public:
    using Completion = std::function<void(int result, const std::string& path)>;
    PopupDownloadProject(int32_t id, uint32_t flags, Completion completion);

    void onClose(int result) override;
    const char* title() override;

    Completion completion;
};

// The "Sync" menu's entries and what their boxes call when they close.
class MenuBarCallbacks {
public:
    static constexpr int32_t UploadBoxId = 0x51a01;
    static constexpr int32_t DownloadBoxId = 0x51a02;

    // Opens the upload box unless one is open; only for a project that has a file. The box, or null.
    static PopupUploadProject* OpenUpload();
    // Opens the download box unless one is open.
    static PopupDownloadProject* OpenDownload();

    static void onUploadClosed(int result);
    // A finished download is opened as the current project; anything else keeps the project.
    static void onDownloadClosed(int result, const std::string& path);
};

} // namespace Tulm::Studio::IntegrationUI
