#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// Asks whether a new CRS converts the existing coordinates or keeps their values, under a message that says what
// is applied when the opener gives one.
class PopupApplyCRS : public ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(PopupApplyCRS* box, int result)>;

    PopupApplyCRS(int32_t id, uint32_t flags, std::string title, std::string icon, Callback callback);

    void onRender() override;
    void onClose(int result) override;
    bool isConfirmable() override { return true; }
    const char* title() override { return titleText.c_str(); }
    const char* icon() override { return iconText.c_str(); }

    Callback callback;
    std::string titleText;
    std::string iconText;
    std::string message;
    bool convert = true;
};

} // namespace Tulm::Studio::IntegrationUI
