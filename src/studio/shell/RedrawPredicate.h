#pragma once

#include <array>
#include <cstdint>

namespace Tulm::Studio {

class GlobalContext;

// Decides, once per pass of the run loop, whether the main window renders: only when the editor's signature
// changed since the last check or the window lost its pixels, and never more than 60 times a second (or the rate
// limit); an unchanged picture is never drawn again. `rate` is how often the run loop passes while nothing
// happens: 60 (or the limit) after a change, then 30, 15, 5 and at last 1 as unchanged checks accumulate, and 5
// while the window is hidden. Main thread only.
class RedrawPredicate {
public:
    // The redraw stamps of the main screen's views 0 to 3 and of the UI screen, and the number of selected
    // objects.
    using Signature = std::array<uint32_t, 6>;

    // True skips this pass. `frameTime` is the last frame's time in seconds; `exposed`: the window must be drawn
    // again whatever the signature says.
    bool shouldSkip(float frameTime, const Signature& signature, bool shown, bool exposed = false);

    // The most pictures a second, 60 unless told (a full-window animation asks for fewer); at most 60.
    void setRateLimit(float perSecond) { limit_ = perSecond > 0.0f && perSecond < 60.0f ? perSecond : 60.0f; }

    float rate() const { return rate_; }
    int32_t idleCount() const { return idle_; }

private:
    float rate_ = 60.0f;
    float limit_ = 60.0f;
    // Starts at a whole second, so the first check always passes.
    double accumulated_ = 1.0;
    int32_t idle_ = 0;
    Signature last_{};
};

// The signature of what the editor shows now; views that do not exist count as 0.
RedrawPredicate::Signature EditorSignature(const GlobalContext& global);

} // namespace Tulm::Studio
