/*
 * Asks what to do with unsaved changes and runs the pending action only when the answer allows it.
 * AskUnsavedWork either runs the action at once or opens the box with the two callbacks. Rendering
 * records the choice, resolveResult performs the save and encodes the outcome as a number, and
 * onClose reads that number to decide whether to proceed.
 */
#include "studio/interchange/PopupUnsavedWork.h"

#include "studio/widgets/ConfirmBoxFlags.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/UI/Icons.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

PopupUnsavedWork::PopupUnsavedWork(int32_t id, uint32_t flags, std::string action, SaveFunction save,
                                   ProceedFunction proceed)
    : ConfirmBoxDelegatorBase(id, flags | NoButtons), action(std::move(action)), save(std::move(save)),
      proceed(std::move(proceed)) {}

const char* PopupUnsavedWork::title() {
    return TranslatedText(action.c_str());
}

void PopupUnsavedWork::onRender() {
    ImGui::TextWrapped("%s", TranslatedText("The project has changes that are not saved."));
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Three buttons share the row with two gaps: a width of 316 with a spacing of 8 gives 100
    // each.
    const float width = (ConfirmBoxWidth(flags) - spacing * 2) / 3;
    if (ImGui::Button(TranslatedLabel(Icons::Save, "Save", "button.save"), ImVec2(width, 0))) {
        choice = Save;
    }
    ImGui::SameLine();
    if (ImGui::Button(TranslatedLabel("", "Discard", "button.discard"), ImVec2(width, 0))) {
        choice = Discard;
    }
    ImGui::SameLine();
    if (ImGui::Button(TranslatedLabel(Icons::Cancel, "Cancel", "button.cancel"), ImVec2(width, 0))) {
        choice = Cancel;
    }
}

// The save runs here, before the box closes, because its outcome decides the result: 2 goes on, 1
// is cancelled, 3 is a save that failed. An empty save function counts as failed. With no choice
// the result is untouched.
void PopupUnsavedWork::resolveResult(int* result, bool, bool) {
    switch (choice) {
    case Save:
        // A save that fails keeps the project open: the action does not go on.
        *result = (save && save()) ? 2 : 3;
        break;
    case Discard:
        *result = 2;
        break;
    case Cancel:
        *result = 1;
        break;
    case None:
        break;
    }
}

void PopupUnsavedWork::onClose(int result) {
    if (result == 3) {
        Tulm::Logger::warn("PopupUnsavedWork::onClose() -> project not saved : {}", action);
        return;
    }
    // A successful save and a discard both arrive as 2 and are treated alike from here on.
    if (result == 2 && proceed) {
        proceed();
    }
}

// On a false return `proceed` has already run, so the caller must not carry out the action itself.
bool AskUnsavedWork(bool projectChanged, const std::string& action, PopupUnsavedWork::SaveFunction save,
                    PopupUnsavedWork::ProceedFunction proceed) {
    if (!projectChanged) {
        if (proceed) {
            proceed();
        }
        return false;
    }
    Tulm::Logger::debug("AskUnsavedWork() -> asks before : {}", action);
    ConfirmBoxManager::instance().open<PopupUnsavedWork>(action, std::move(save), std::move(proceed));
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
