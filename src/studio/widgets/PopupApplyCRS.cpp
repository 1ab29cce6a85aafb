/*
 * Lets the user choose between converting existing coordinates to a new CRS and keeping their
 * positions, then passes the result to a callback. The choice is held in `convert` and travels
 * with the box pointer the callback receives.
 */
#include "studio/widgets/PopupApplyCRS.h"

#include "studio/widgets/TranslatedLabel.h"

#include <imgui.h>

#include <utility>

namespace Tulm::Studio::IntegrationUI {

PopupApplyCRS::PopupApplyCRS(int32_t id, uint32_t flags, std::string title, std::string icon, Callback callback)
    : ConfirmBoxDelegatorBase(id, flags), callback(std::move(callback)), titleText(std::move(title)),
      iconText(std::move(icon)) {}

void PopupApplyCRS::onRender() {
    if (!message.empty()) {
        ImGui::TextUnformatted(message.c_str());
        ImGui::Spacing();
    }
    if (ImGui::RadioButton(TranslatedText("CONVERT the existing coordinates to match new CRS"), convert)) {
        convert = true;
    }
    // Shows the opposite of the same flag, so one choice is always marked.
    if (ImGui::RadioButton(TranslatedText("KEEP the positions of the existing coordinates"), !convert)) {
        convert = false;
    }
}

void PopupApplyCRS::onClose(int result) {
    if (callback) {
        callback(this, result);
    }
}

} // namespace Tulm::Studio::IntegrationUI
