#pragma once

#include "Tulm/Input/GestureRecognizer.h"

#include <array>

namespace Tulm {

// Two pointers down together. Each frame's motion votes for a pan (both pointers move the same way, within
// `angleTolerance` of their summed motion) or a pinch (they move relative to each other); once a side has more
// than `votes`, the recognizer claims the pointers and reports PAN or PINCH in every frame until one is lifted.
class TwoFingerGestureRecognizer : public GestureRecognizer {
public:
    explicit TwoFingerGestureRecognizer(uint16_t votes = 2, float angleTolerance = 0.5235988f);

    uint16_t type() const override { return Gesture::PAN; }
    bool update(InputHandler& from, const InputState& previous, const InputState& current, float dt) override;
    void reset() override;

    uint16_t votes;
    float angleTolerance;
    uint16_t panVotes = 0;
    uint16_t pinchVotes = 0;
    uint16_t sampled = 0;
    // The pointers as they were when pairing began.
    std::array<PointerSlot, InputState::SLOTS> starts{};

private:
    void classify();
};

} // namespace Tulm
