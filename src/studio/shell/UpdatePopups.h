#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include "Tulm/UI/Icons.h"

#include <string>
#include <string_view>

namespace Tulm::Studio::IntegrationUI {

// "Check for update": the program's version against the latest the server reports, with the download page when a
// newer one is out. The version is asked for once, when the box is made. Main thread only.
class PopupSoftwareUpdate : public ConfirmBoxDelegatorBase {
public:
    // Opens a URL with the desktop's default handler; tests put their own in place.
    using Opener = int (*)(const char* url);

    PopupSoftwareUpdate(int32_t id, uint32_t flags);

    void onRender() override;
    void onClose(int) override {}
    bool isConfirmable() override { return true; }
    const char* title() override;
    const char* icon() override { return Icons::Update; }

    // Whether the program is at least the latest version the server reported.
    static bool IsUpToDate();
    // The download page on the server's base address; only an https page is opened, never through a shell.
    static bool OpenDownloadPage(const std::string& serverBase);
    static Opener opener;
};

// "Open Source Software Notice": the attribution notices of the components the program is built on.
class PopupOpenSource : public ConfirmBoxDelegatorBase {
public:
    PopupOpenSource(int32_t id, uint32_t flags, std::string title, std::string icon);

    void onRender() override;
    void onClose(int) override {}
    bool isConfirmable() override { return true; }
    const char* title() override { return titleText.c_str(); }
    const char* icon() override { return iconText.c_str(); }

    // The notice as the program carries it.
    static std::string_view NoticeText();

    std::string titleText;
    std::string iconText;
};

// The menu entries "Check for update" and "Open Source Software Notice".
void OpenSoftwareUpdate();
void OpenOpenSourceNotice();

} // namespace Tulm::Studio::IntegrationUI
