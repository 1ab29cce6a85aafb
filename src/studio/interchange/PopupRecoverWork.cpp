/*
 * Offers kept work once per run and carries out the answer when the box closes. OfferRecovery
 * reads what was kept and hands it to the box; rendering only records a choice from the keys or
 * buttons. resolveResult turns that choice into a result for the box, and onClose then acts on the
 * choice itself, not on the result it is given.
 */
#include "studio/interchange/PopupRecoverWork.h"

#include "studio/core/Notification.h"
#include "studio/widgets/ConfirmBoxFlags.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/Logger.h"

#include <imgui.h>

#include <ctime>
#include <utility>

namespace Tulm::Studio::IntegrationUI {

PopupRecoverWork::PopupRecoverWork(int32_t id, uint32_t flags, RecoveryFile::Found found)
    : ConfirmBoxDelegatorBase(id, flags | NoButtons), found(std::move(found)) {
    // Reads the member, since the parameter of the same name has already been moved from.
    text = question(this->found.time);
}

std::string PopupRecoverWork::question(int64_t time) {
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm local{};
    // Stays in place when the time cannot be converted, so the question still reads as a sentence.
    char when[64] = "an earlier run";
    if (localtime_r(&seconds, &local)) {
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    }
    return std::string("Recover unsaved work from ") + when + "?";
}

const char* PopupRecoverWork::title() {
    return TranslatedText("Unsaved Work");
}

void PopupRecoverWork::onRender() {
    ImGui::TextWrapped("%s", text.c_str());
    if (!found.projectPath.empty()) {
        ImGui::TextWrapped("%s", found.projectPath.c_str());
    }
    // Not in the box's first frame: a key that went down then was meant for what was there before it.
    if (!ImGui::IsWindowAppearing()) {
        // The `false` turns key repeat off: holding Tab moves the mark once instead of flipping it
        // back and forth.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), false)) {
            marked = marked == Recover ? Discard : Recover;
        } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
            choice = marked;
        }
    }
    // Two buttons and the gap between them fill the row: a width of 300 with a spacing of 8 gives
    // 146 each. A click below is handled after the keys, so it wins over Enter in the same frame.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float width = (ConfirmBoxWidth(flags) - spacing) / 2;
    if (button(TranslatedLabel("", "Recover", "button.recover"), Recover, width)) {
        choice = Recover;
    }
    ImGui::SameLine();
    if (button(TranslatedLabel("", "Discard", "button.discard"), Discard, width)) {
        choice = Discard;
    }
}

bool PopupRecoverWork::button(const char* label, Choice which, float width) const {
    // Push and pop both test this one value, which keeps ImGui's style stacks balanced.
    const bool mark = marked == which;
    if (mark) {
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        ImGui::PushStyleColor(ImGuiCol_Border, ImGui::GetStyleColorVec4(ImGuiCol_NavHighlight));
    }
    const bool clicked = ImGui::Button(label, ImVec2(width, 0));
    if (mark) {
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
    }
    return clicked;
}

// Recover gives 2 and Discard gives 1. Without a choice the result is left as it came in.
void PopupRecoverWork::resolveResult(int* result, bool, bool) {
    if (choice != None) {
        *result = choice == Recover ? 2 : 1;
    }
}

void PopupRecoverWork::onClose(int) {
    switch (choice) {
    case Recover:
        if (!RecoveryFile::recover(found)) {
            // A failed recovery is reported with the kept file's path, and this branch does not
            // remove the file.
            Notification::post(Notification::ERROR, TranslatedText("Not Opened"), RecoveryFile::path());
        }
        break;
    case Discard:
        Tulm::Logger::info("PopupRecoverWork::onClose() -> discarded : {}", RecoveryFile::path());
        RecoveryFile::remove();
        break;
    case None:
        break;
    }
}

void OfferRecovery() {
    static bool offered = false;
    if (offered) {
        return;
    }
    // Set before the read, so a start that finds nothing to offer also uses up the one attempt.
    offered = true;
    RecoveryFile::Found found;
    if (!RecoveryFile::read(found)) {
        return;
    }
    Tulm::Logger::debug("OfferRecovery() -> offers : {}", found.projectPath.empty() ? "New Project" : found.projectPath);
    ConfirmBoxManager::instance().open<PopupRecoverWork>(std::move(found));
}

} // namespace Tulm::Studio::IntegrationUI
