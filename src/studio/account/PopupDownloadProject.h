#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <memory>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// The "Download Project" box of the Sync menu: it fetches the organisation's project list when it opens, offers
// a project and one of its snapshots, and downloads that snapshot either over the open project ("Replace Current
// Project", for a project that has a file) or into a folder the user picks, with a spinner and the files done in
// its title. On success it hands the snapshot's project file to its callback, which opens it; files that failed
// are told in a warning with their count and nothing is opened. Main thread only.
class PopupDownloadProject : public ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(PopupDownloadProject*, int result, const std::string& projectFile)>;
    struct Internal;

    PopupDownloadProject(int32_t id, uint32_t flags, Callback callback);
    ~PopupDownloadProject() override;

    void onRender() override;
    void onClose(int result) override;
    void resolveResult(int* result, bool confirmClicked, bool cancelClicked) override;
    const char* title() override;
    const char* icon() override;

    Internal& internal() { return *state; }

private:
    Callback callback;
    // Shared with the folder picker's answer, which may come after the box is gone.
    std::shared_ptr<Internal> state;
};

} // namespace Tulm::Studio::IntegrationUI
