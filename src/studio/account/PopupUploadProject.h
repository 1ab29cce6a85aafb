#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <memory>

namespace Tulm::Studio::IntegrationUI {

// The "Upload Project" box of the Sync menu: it fetches the organisation's project list when it opens, offers a
// listed project (the one the open project was uploaded to is chosen first) or "New" with a name and a
// description, then drives an upload of the open project as a new snapshot, with a spinner and the files done
// in its title, and tells the outcome in a toast: success, the files that failed (a warning with their count), or
// the error of a refused list or submit. Its form draws its own buttons. Main thread only.
class PopupUploadProject : public ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(PopupUploadProject*, int result)>;
    struct Internal;

    PopupUploadProject(int32_t id, uint32_t flags, Callback callback);
    ~PopupUploadProject() override;

    void onRender() override;
    void onClose(int result) override;
    void resolveResult(int* result, bool confirmClicked, bool cancelClicked) override;
    const char* title() override;
    const char* icon() override;

    Internal& internal() { return *state; }

private:
    Callback callback;
    std::unique_ptr<Internal> state;
};

} // namespace Tulm::Studio::IntegrationUI
