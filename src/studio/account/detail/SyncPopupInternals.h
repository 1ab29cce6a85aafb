#pragma once

#include "studio/account/PopupDownloadProject.h"
#include "studio/account/PopupUploadProject.h"
#include "studio/account/detail/SyncDownloadSessionImpl.h"
#include "studio/account/detail/SyncTransport.h"
#include "studio/account/detail/SyncUploadSessionImpl.h"

#include "Tulm/Net/HttpResponse.h"

#include <memory>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// The popups' states: 0 new, 1 list requested (an empty body), 2 ready (the form), 3 transferring (the form
// disabled, a spinner), 4 failed and 5 succeeded (both close the box in the frame they are reached). Results: 0
// open, 1 cancelled, 2 succeeded, 3 failed. Main thread only; the list's answer is handed over and applied in
// `render`.
enum SyncPopupState : int32_t {
    PopupNew = 0,
    PopupListing = 1,
    PopupReady = 2,
    PopupBusy = 3,
    PopupFailed = 4,
    PopupDone = 5
};

struct PopupUploadProject::Internal {
    struct ServerProject {
        std::string id;
        std::string name;
    };

    PopupUploadProject* owner = nullptr;
    std::string name;
    std::string description;
    std::vector<ServerProject> projects;
    int32_t selected = -1; // into projects; -1 is "New"
    // The asset files that cannot travel with the upload, named in the form before it starts; empty when none.
    std::string stranded;
    int32_t result = 0;
    int32_t state = PopupNew;
    std::unique_ptr<SyncUploadSessionImpl> session;
    std::shared_ptr<HandOver<ProjectList>> list;

    void prepare();
    void render();
    void submit();
    void select(int32_t index);

private:
    void takeList();
    void form();
};

struct PopupDownloadProject::Internal {
    using ServerSnapshot = ProjectList::Snapshot;
    using ServerProject = ProjectList::Project;

    PopupDownloadProject* owner = nullptr;
    std::vector<ServerProject> projects;
    int32_t selectedProject = -1;
    int32_t selectedSnapshot = -1; // into the selected project's snapshots
    bool replace = false;
    int32_t result = 0;
    int32_t state = PopupNew;
    std::unique_ptr<SyncDownloadSessionImpl> session;
    std::shared_ptr<HandOver<ProjectList>> list;

    // The box's own hold on this state: the folder picker's answer finds it through this, or finds it gone.
    std::weak_ptr<Internal> self;

    void prepare();
    void render();
    void update();
    void submit();
    void selectProject(int32_t index);

private:
    void takeList();
    void form();
};

} // namespace Tulm::Studio::IntegrationUI
