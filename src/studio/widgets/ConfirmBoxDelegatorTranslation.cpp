/*
 * Draws a three-number position editor inside a confirm box and passes the result to the opener's
 * callback. The callback receives the box too, so it can read the entered numbers from
 * `translation`.
 */
#include "studio/widgets/ConfirmBoxDelegatorTranslation.h"

#include "Tulm/UI/Widgets.h"
#include "studio/widgets/ConfirmBoxFlags.h"
#include "studio/widgets/TranslatedLabel.h"

#include <imgui.h>

#include <utility>

namespace Tulm::Studio::IntegrationUI {

// KeepOnClose is added to whatever flags come in, so the manager leaves the box registered after
// its result.
ConfirmBoxDelegatorTranslation::ConfirmBoxDelegatorTranslation(int32_t id, uint32_t flags, std::string title,
                                                               std::string icon, Result onResult)
    : ConfirmBoxDelegatorBase(id, flags | KeepOnClose), onResult(std::move(onResult)), titleText(std::move(title)),
      iconText(std::move(icon)) {}

void ConfirmBoxDelegatorTranslation::onRender() {
    ImGui::PushItemWidth(-1.0f);
    ImGui::TextUnformatted(TranslatedText("Translation"));
    Widgets::DragDouble3("###input.translation", translation, "%.3f", 0, 0.1f);
    ImGui::PopItemWidth();
}

void ConfirmBoxDelegatorTranslation::onClose(int result) {
    if (onResult) {
        onResult(*this, result);
    }
}

} // namespace Tulm::Studio::IntegrationUI
