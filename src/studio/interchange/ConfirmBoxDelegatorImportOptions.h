#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// The merge mode of a project import: APPEND adds everything as new objects, UPSERT updates objects that share a
// uuid with the current project and adds the others. Main thread only.
class ConfirmBoxDelegatorImportOptions : public ConfirmBoxDelegatorBase {
public:
    enum Mode : int { Append = 1, Upsert = 2 };
    using Callback = std::function<void(ConfirmBoxDelegatorImportOptions*, int)>;

    ConfirmBoxDelegatorImportOptions(int32_t id, uint32_t flags, Callback callback, std::string title,
                                     std::string icon);

    void onRender() override;
    void onClose(int result) override;
    bool isConfirmable() override { return true; }
    const char* title() override { return titleText.c_str(); }
    const char* icon() override { return iconText.c_str(); }
    // A box opened again over a registered one keeps the mode chosen there.
    void keepStateOf(ConfirmBoxDelegatorBase& earlier) override;

    Callback callback;
    std::string titleText;
    std::string iconText;
    int mode = Append;
};

} // namespace Tulm::Studio::IntegrationUI
