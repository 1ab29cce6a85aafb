#pragma once

#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class PopupDownloadProject;
class PopupUploadProject;

// What the "Sync" menu's entries open, and what their boxes call when they close. Each box has a fixed id: a click
// while one is registered only asks it to show again. Main thread only.
class MenuBarCallbacks {
public:
    static constexpr int32_t UploadBoxId = 0x51a01;
    static constexpr int32_t DownloadBoxId = 0x51a02;

    // The upload box, for a project that has a file; null otherwise.
    static PopupUploadProject* OpenUpload();
    // The download box. A download ends by opening the downloaded project in place of the open one, so a project
    // with unsaved changes is asked about first (Save, Discard or Cancel): null while the question is open or when
    // it was cancelled.
    static PopupDownloadProject* OpenDownload();

    static void onUploadClosed(PopupUploadProject* box, int result);
    // A finished download is opened as the current project; anything else keeps the project.
    static void onDownloadClosed(PopupDownloadProject* box, int result, const std::string& path);
};

} // namespace Tulm::Studio::IntegrationUI
