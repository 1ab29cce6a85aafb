/*
 * Decides whether two pointers are panning or pinching and then reports that gesture frame by
 * frame. update pairs the first two pointers it finds down together, follows them by id, and
 * leaves each frame's motion to classify, which casts at most one vote. The votes are tested
 * before classify runs, so the winning vote takes effect one frame later.
 */
#include "Tulm/Input/TwoFingerGestureRecognizer.h"

#include <cmath>

namespace Tulm {

namespace {

struct Vec {
    float x;
    float y;
};

float length(Vec v) {
    return std::hypot(v.x, v.y);
}

// In [0, pi]: directions on either side of the negative x axis are close, unlike a difference of atan2 angles.
float angleBetween(Vec a, Vec b) {
    return std::atan2(std::fabs(a.x * b.y - a.y * b.x), a.x * b.x + a.y * b.y);
}

} // namespace

TwoFingerGestureRecognizer::TwoFingerGestureRecognizer(uint16_t votes, float angleTolerance)
    : votes(votes), angleTolerance(angleTolerance) {}

void TwoFingerGestureRecognizer::reset() {
    GestureRecognizer::reset();
    panVotes = 0;
    pinchVotes = 0;
    sampled = 0;
    starts = {};
}

bool TwoFingerGestureRecognizer::update(InputHandler& from, const InputState&, const InputState& current, float) {
    if (!captured(from)) {
        return false;
    }
    const int n = countDown(current);
    const bool paired = (flags & PAIRED) != 0;
    int u = 0;
    if (paired) {
        for (const PointerSlot& p : current.pointers) {
            if (!p.down()) {
                continue;
            }
            // Slots are matched by id, because a pointer may change its slot between frames; u
            // counts how many of the pair are still down.
            for (size_t k = 0; k < 2; ++k) {
                if (p.id == gesture.current[k].id) {
                    gesture.previous[k] = gesture.current[k];
                    gesture.current[k] = p;
                    ++u;
                }
            }
        }
    }
    if (n == 2 && !paired) {
        size_t k = 0;
        for (const PointerSlot& p : current.pointers) {
            if (p.inUse()) {
                starts[k] = p;
                gesture.current[k] = p;
                ++k;
            }
        }
        gesture.mask = current.mask;
        flags |= PAIRED;
        return false;
    }
    if (n == 2 && paired && u == 2) {
        if (panVotes > votes) {
            gesture.type = Gesture::PAN;
            flags |= READY;
            return true;
        }
        if (pinchVotes > votes) {
            gesture.type = Gesture::PINCH;
            flags |= READY;
            return true;
        }
        classify();
        return false;
    }
    // A lifted pointer or a third one ends the gesture, decided or not.
    if (paired) {
        flags |= FINISHED;
    }
    return false;
}

void TwoFingerGestureRecognizer::classify() {
    // The first frame after pairing casts no vote.
    if (!sampled) {
        sampled = 1;
        return;
    }
    const Vec d1{gesture.current[0].x - gesture.previous[0].x, gesture.current[0].y - gesture.previous[0].y};
    const Vec d2{gesture.current[1].x - gesture.previous[1].x, gesture.current[1].y - gesture.previous[1].y};
    const bool still1 = length(d1) < 1.0f;
    const bool still2 = length(d2) < 1.0f;
    if (still1 && still2) {
        return;
    }
    const Vec s{d1.x + d2.x, d1.y + d2.y};
    // Opposite motions such as (5,0) and (-5,0) sum to nothing, which leaves no direction to
    // compare.
    if (still1 != still2 || length(s) < 1.0f) {
        ++pinchVotes;
        return;
    }
    // With the default tolerance, (4,0) and (4,1) lie about 0.12 from their sum and vote pan;
    // (3,0) and (0,3) lie 0.79 from it and vote pinch.
    if (angleBetween(d1, s) < angleTolerance && angleBetween(d2, s) < angleTolerance) {
        ++panVotes;
    } else {
        ++pinchVotes;
    }
}

} // namespace Tulm
