#pragma once

#include "studio/interchange/RecoveryFile.h"
#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include "Tulm/UI/Icons.h"

#include <string>

namespace Tulm::Studio::IntegrationUI {

// The offer at start of the work a program ended from outside kept: "Recover unsaved work from <time>?" with
// "Recover" (the kept project becomes the current one, changed) and "Discard" (the kept file goes). Return answers
// with the marked button: Recover, unless Tab moved the mark to Discard, so that the work is never thrown away by
// a key that was meant to keep it. A box closed any other way keeps the file for the next start. Main thread only.
class PopupRecoverWork : public ConfirmBoxDelegatorBase {
public:
    PopupRecoverWork(int32_t id, uint32_t flags, RecoveryFile::Found found);

    void onRender() override;
    void onClose(int result) override;
    void resolveResult(int* result, bool confirmClicked, bool cancelClicked) override;
    const char* title() override;
    const char* icon() override { return Icons::Warning; }

    // The question's text for the kept work's time, in local time.
    static std::string question(int64_t time);

    enum Choice : int { None = 0, Recover = 1, Discard = 2 };
    Choice choice = None;
    // The button Return takes.
    Choice marked = Recover;

private:
    // The button, outlined when it is the marked one; true when clicked.
    bool button(const char* label, Choice which, float width) const;

    RecoveryFile::Found found;
    std::string text;
};

// Once, when the editor first shows: offers the kept work, if there is any.
void OfferRecovery();

} // namespace Tulm::Studio::IntegrationUI
