#include "studio/shell/RedrawPredicate.h"

#include "Tulm/Scene/Screen.h"
#include "Tulm/UI/ScreenUI.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"

namespace Tulm::Studio {

bool RedrawPredicate::shouldSkip(float frameTime, const Signature& signature, bool shown, bool exposed) {
    accumulated_ += frameTime;
    // The idle rates pace the run loop's passes, not the checks: a change seen at an idle pass draws at once.
    if (accumulated_ + 0.001 < 1.0 / limit_) {
        return true;
    }
    accumulated_ = 0.0;
    bool unchanged = !exposed;
    for (size_t i = 0; i < signature.size(); ++i) {
        if (signature[i] != last_[i]) {
            last_[i] = signature[i];
            unchanged = false;
        }
    }
    if (!shown) {
        rate_ = 5.0f;
    } else if (unchanged) {
        const int32_t n = idle_++;
        // After 5 s more at 5 a second (some 9 s after the last change) the editor is left alone: each pass builds
        // its whole UI and asks every view about the resting pointer, a few percent of a core at 5 passes a second.
        // Input ends the run loop's wait at once, so only changes that come without an event show up to a second
        // late.
        rate_ = n < 9 ? 30.0f : n < 59 ? 15.0f : n < 84 ? 5.0f : 1.0f;
    } else {
        idle_ = 0;
        rate_ = limit_;
    }
    return unchanged;
}

RedrawPredicate::Signature EditorSignature(const GlobalContext& global) {
    RedrawPredicate::Signature signature{};
    if (const Screen* main = global.mainScreen) {
        const auto& views = main->groupScreens();
        for (size_t i = 0; i < 4 && i < views.size(); ++i) {
            signature[i] = views[i] ? views[i]->changeSignature() : 0u;
        }
    }
    if (global.uiScreen) {
        signature[4] = global.uiScreen->changeSignature();
    }
    if (global.project) {
        signature[5] = static_cast<uint32_t>(global.project->selection().selected().size());
    }
    return signature;
}

} // namespace Tulm::Studio
