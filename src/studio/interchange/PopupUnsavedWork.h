#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include "Tulm/UI/Icons.h"

#include <functional>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// The question before New, Open or Quit throws away a changed project: "Save", "Discard" or "Cancel". Save runs
// the caller's save and goes on only when it succeeded; Discard goes on without saving; Cancel keeps everything.
// Main thread only.
class PopupUnsavedWork : public ConfirmBoxDelegatorBase {
public:
    // Answers whether the project was written.
    using SaveFunction = std::function<bool()>;
    using ProceedFunction = std::function<void()>;

    PopupUnsavedWork(int32_t id, uint32_t flags, std::string action, SaveFunction save, ProceedFunction proceed);

    void onRender() override;
    void onClose(int result) override;
    void resolveResult(int* result, bool confirmClicked, bool cancelClicked) override;
    const char* title() override;
    const char* icon() override { return Icons::Warning; }

    enum Choice : int { None = 0, Save = 1, Discard = 2, Cancel = 3 };
    Choice choice = None;

private:
    std::string action;
    SaveFunction save;
    ProceedFunction proceed;
};

// Runs `proceed` at once when the project is unchanged; otherwise opens the question for the action (its
// English name, such as "New Project"), which runs `proceed` once the user saved successfully or discarded.
// Returns whether the question was opened.
bool AskUnsavedWork(bool projectChanged, const std::string& action, PopupUnsavedWork::SaveFunction save,
                    PopupUnsavedWork::ProceedFunction proceed);

} // namespace Tulm::Studio::IntegrationUI
