/*
 * Asks whether an import should append or upsert, keeps the answer in mode, and hands the box
 * itself to the callback on closing so that the callback can read it.
 */
#include "studio/interchange/ConfirmBoxDelegatorImportOptions.h"

#include "studio/widgets/TranslatedLabel.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

ConfirmBoxDelegatorImportOptions::ConfirmBoxDelegatorImportOptions(int32_t id, uint32_t flags, Callback callback,
                                                                   std::string title, std::string icon)
    : ConfirmBoxDelegatorBase(id, flags), callback(std::move(callback)), titleText(std::move(title)),
      iconText(std::move(icon)) {}

void ConfirmBoxDelegatorImportOptions::onRender() {
    if (ImGui::RadioButton(TranslatedLabel("APPEND"), mode == Append)) {
        mode = Append;
    }
    if (ImGui::RadioButton(TranslatedLabel("UPSERT"), mode == Upsert)) {
        mode = Upsert;
    }
}

// The result is passed on untested, so the callback must tell confirming from cancelling.
void ConfirmBoxDelegatorImportOptions::onClose(int result) {
    if (callback) {
        callback(this, result);
    }
}

// Only the mode carries over; callback, title and icon stay this box's own.
void ConfirmBoxDelegatorImportOptions::keepStateOf(ConfirmBoxDelegatorBase& earlier) {
    if (auto* box = dynamic_cast<ConfirmBoxDelegatorImportOptions*>(&earlier)) {
        mode = box->mode;
    }
}

} // namespace Tulm::Studio::IntegrationUI
