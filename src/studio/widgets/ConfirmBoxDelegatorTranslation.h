#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// The "Translation" box: three numbers for a position. It stays registered once made, so every opening shows the
// position entered last.
class ConfirmBoxDelegatorTranslation : public ConfirmBoxDelegatorBase {
public:
    using Result = std::function<void(ConfirmBoxDelegatorTranslation& box, int result)>;

    ConfirmBoxDelegatorTranslation(int32_t id, uint32_t flags, std::string title, std::string icon, Result onResult);

    void onRender() override;
    void onClose(int result) override;
    const char* title() override { return titleText.c_str(); }
    const char* icon() override { return iconText.c_str(); }

    Result onResult;
    std::string titleText;
    std::string iconText;
    double translation[3] = {0, 0, 0};
};

} // namespace Tulm::Studio::IntegrationUI
