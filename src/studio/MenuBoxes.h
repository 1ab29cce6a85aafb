#pragma once

#include "studio/ConfirmBoxDelegatorBase.h"
#include "studio/ConfirmBoxFlags.h"
#include "studio/ConfirmBoxManager.h"

#include <string>
#include <utility>

namespace Tulm::Studio::IntegrationUI {

// The boxes the menus open: at most one of each class. A registered box only gets its open request again, so it
// opens with the state it kept; otherwise a new one is made with the opener's arguments.
template <typename T, typename... Args> T* OpenMenuBox(Args&&... args) {
    ConfirmBoxManager& boxes = ConfirmBoxManager::instance();
    const int32_t id = ConfirmBoxManager::idOf<T>();
    if (ConfirmBoxDelegatorBase* box = boxes.find(id)) {
        box->flags |= OpenRequest;
        return static_cast<T*>(box);
    }
    return boxes.openWithId<T>(id, std::forward<Args>(args)...);
}

// A box that shows one line and an OK button, kept between openings. The update check, the notices, the 3D
// export and the project sync boxes are of this form until their subsystems give them their content.
class MenuMessageBox : public ConfirmBoxDelegatorBase {
public:
    MenuMessageBox(int32_t id, uint32_t flags, std::string title, std::string icon, std::string message);

    void onRender() override;
    void onClose(int) override {}
    const char* title() override { return titleText.c_str(); }
    const char* icon() override { return iconText.c_str(); }

    std::string titleText;
    std::string iconText;
    std::string message;
};

// Making the box starts a version check; `checksStarted` counts them.
class PopupSoftwareUpdate : public MenuMessageBox {
public:
    PopupSoftwareUpdate(int32_t id, uint32_t flags);
    static int checksStarted;
};

class PopupOpenSource : public MenuMessageBox {
public:
    PopupOpenSource(int32_t id, uint32_t flags, std::string title, std::string icon);
};

// Exports a stage as a GLB scene.
class ConfirmBoxDelegatorG2G : public MenuMessageBox {
public:
    ConfirmBoxDelegatorG2G(int32_t id, uint32_t flags);
};

class PopupUploadProject : public MenuMessageBox {
public:
    PopupUploadProject(int32_t id, uint32_t flags);
};

class PopupDownloadProject : public MenuMessageBox {
public:
    PopupDownloadProject(int32_t id, uint32_t flags);
};

} // namespace Tulm::Studio::IntegrationUI
