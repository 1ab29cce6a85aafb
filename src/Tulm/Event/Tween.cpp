/*
 * Steps tween clocks and turns them into callback values. `Tween::update` refreshes the timing
 * through `preUpdate`, consumes the pending request, advances a clock measured in durations and
 * passes the value shaped by the repeat mode to `apply`. A component maps that clock into its
 * window, eases it and calls its callback; a timeline converts it to seconds and hands its
 * children values already mapped to their windows. Window and child changes set TIMING_DIRTY and
 * leave `duration` as it is until the next `preUpdate`. Timelines release components and
 * components release callback holders, which fixes the order in which the pools are made.
 */
#include "Tulm/Event/Tween.h"

#include "Tulm/Event/Easing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Tulm {

void Tween::reset() {
    elapsed = 0.0f;
    duration = 0.0f;
    delay = 0.0f;
    flags = 0;
    repeatMode = ONCE;
    easing = 0;
}

void Tween::setReleaseWhenFinished(bool release) {
    flags = release ? (flags | RELEASE_WHEN_FINISHED) : (flags & ~RELEASE_WHEN_FINISHED);
}

float Tween::getDuration() {
    preUpdate();
    return duration;
}

void Tween::finish() {
    // Request bits are kept, so a `play()` made from the last callback still restarts the tween if
    // another update reaches it.
    flags = static_cast<uint16_t>((flags & ~(STATE_BITS | IN_DELAY | REVERSE)) | FINISHED);
}

void Tween::update(float dt) {
    preUpdate();
    // `request` keeps a single bit, so the last call before an update wins: `play()` then
    // `pause()` gives a paused tween whose `elapsed` was not reset.
    if (flags & REQUEST_BITS) {
        flags &= static_cast<uint16_t>(~STATE_BITS);
        if (flags & REQUEST_RESTART) {
            flags |= RUNNING;
            elapsed = 0.0f;
        } else if (flags & REQUEST_PAUSE) {
            flags |= PAUSED;
        } else if (flags & REQUEST_RESUME) {
            flags |= RUNNING;
        } else {
            // Only a stop request gets here. No state bit is set again, which leaves the tween
            // idle.
            elapsed = 0.0f;
        }
        flags &= static_cast<uint16_t>(~REQUEST_BITS);
    }
    // Without a duration there is no clock to run: such a tween is done at once, at its final value.
    if (!(duration > 0.0f)) {
        if (flags & RUNNING) {
            apply(true, 1.0f);
            finish();
        }
        return;
    }
    // `elapsed` counts durations, not seconds: with a duration of 2 s, a step of 0.5 s adds 0.25.
    // The division relies on the early return above for a zero duration.
    elapsed += dt / duration;
    if (!(flags & RUNNING)) {
        return;
    }
    // The delay is scaled the same way: with a delay of 1 s and a duration of 2 s, t stays
    // negative until `elapsed` reaches 0.5.
    const float t = elapsed - delay / duration;
    if (t < 0.0f) {
        // The start value is sent on every update during the delay. Flags change after `apply`, so
        // a callback sees those of the previous update.
        apply(true, 0.0f);
        flags = static_cast<uint16_t>((flags | IN_DELAY) & ~REVERSE);
        return;
    }
    switch (repeatMode) {
    case ONCE:
        if (t < 1.0f) {
            apply(true, t);
            flags &= static_cast<uint16_t>(~(IN_DELAY | REVERSE));
        } else {
            apply(true, 1.0f);
            finish();
        }
        break;
    case LOOP:
        apply(true, std::fmod(t, 1.0f));
        flags &= static_cast<uint16_t>(~(IN_DELAY | REVERSE));
        break;
    case PING_PONG: {
        const auto n = static_cast<uint32_t>(t);
        const float f = std::fmod(t, 1.0f);
        // Odd passes run backwards: t = 1.25 gives n = 1, f = 0.25 and the value 0.75, while t =
        // 2.25 gives 0.25.
        apply(true, (n % 2 == 0) ? f : 1.0f - f);
        flags = static_cast<uint16_t>(flags & ~(IN_DELAY | REVERSE));
        if (n % 2 == 1) {
            flags |= REVERSE;
        }
        break;
    }
    default:
        // `setRepeatMode` accepts any byte; an unknown mode finishes at once on the start value.
        apply(true, 0.0f);
        finish();
        break;
    }
}

namespace {
// Leaves the flag set, so a holder that stays in use must have it cleared afterwards, as `clear`
// does, or the same function would be destroyed twice.
void destroyCallbackFunction(TweenCallback* c) {
    if (c->flags & TweenCallback::OWNS_FUNCTION) {
        std::destroy_at(std::launder(reinterpret_cast<TweenCallback::Function*>(c->storage)));
    }
}
} // namespace

void TweenCallback::clear() {
    destroyCallbackFunction(this);
    std::memset(storage, 0, sizeof(storage));
    invoker = nullptr;
    flags = 0;
}

ObjectPool<TweenCallback>& TweenCallback::Pool() {
    // Zeroed memory has no OWNS_FUNCTION bit and a null invoker, so the first `clear` on a new
    // holder destroys nothing.
    static ObjectPool<TweenCallback> pool(
        [](TweenCallback* c) { std::memset(static_cast<void*>(c), 0, sizeof(TweenCallback)); }, {},
        [](TweenCallback* c) { c->clear(); }, [](TweenCallback* c) { destroyCallbackFunction(c); });
    return pool;
}

ObjectPool<TweenComponent>& TweenComponent::Pool() {
    // The callback pool is made first so that it outlives this one.
    TweenCallback::Pool();
    static ObjectPool<TweenComponent> pool([](TweenComponent* t) { new (t) TweenComponent(); }, {},
                                           [](TweenComponent* t) { t->reset(); }, {});
    return pool;
}

void TweenComponent::setWindow(float windowStart, float windowEnd) {
    start = windowStart;
    end = windowEnd;
    flags |= TIMING_DIRTY;
}

bool TweenComponent::preUpdate() {
    if (!(flags & TIMING_DIRTY)) {
        return false;
    }
    // The clock runs from zero to the window's end, not over its length: the window [1, 3] gives a
    // duration of 3 s, with the first second as lead-in.
    duration = end;
    flags &= static_cast<uint16_t>(~TIMING_DIRTY);
    return true;
}

void TweenComponent::apply(bool fromClock, float value) {
    float v = value;
    if (fromClock) {
        // With the window [1, 3] and a duration of 3, a clock of 0.5 means 1.5 s, so v = (1.5 - 1)
        // / 2 = 0.25. Times outside the window clamp to 0 or 1.
        const float span = end - start;
        // An empty window jumps from the start value to the end value when the clock passes it.
        v = span > 0.0f ? (value * duration - start) / span : (value * duration >= start ? 1.0f : 0.0f);
        v = std::clamp(v, 0.0f, 1.0f);
    }
    v = Easing::evaluate(easing, v);
    if (callback && callback->invoker) {
        Base* t = target;
        callback->invoker(callback->storage, &t, &v);
    }
}

void TweenComponent::reset() {
    Tween::reset();
    if (callback) {
        TweenCallback::Pool().release(callback);
    }
    callback = nullptr;
    start = 0.0f;
    end = 0.0f;
}

ObjectPool<TweenTimeline>& TweenTimeline::Pool() {
    // The component pool is made first so that it outlives this one: the destroy hook returns children to it.
    ObjectPool<TweenComponent>& components = TweenComponent::Pool();
    static ObjectPool<TweenTimeline> pool([](TweenTimeline* t) { new (t) TweenTimeline(); }, {},
                                          [](TweenTimeline* t) { t->reset(); },
                                          [pool = &components](TweenTimeline* t) {
                                              for (TweenComponent* c : t->children) {
                                                  pool->release(c);
                                              }
                                              t->children.clear();
                                          });
    return pool;
}

bool TweenTimeline::preUpdate() {
    bool changed = false;
    for (TweenComponent* c : children) {
        if (c->flags & TIMING_DIRTY) {
            changed |= c->preUpdate();
        }
    }
    if (!changed && !(flags & TIMING_DIRTY)) {
        return false;
    }
    // Sorting by end puts the last child to finish at the back: ends of 2, 5 and 3 give a duration
    // of 5. Children with equal ends have no fixed order.
    std::sort(children.begin(), children.end(),
              [](const TweenComponent* a, const TweenComponent* b) { return a->end < b->end; });
    if (!children.empty()) {
        duration = children.back()->end;
    }
    flags &= static_cast<uint16_t>(~TIMING_DIRTY);
    return true;
}

void TweenTimeline::apply(bool, float value) {
    // Back to seconds: a duration of 4 and a value of 0.5 give 2, which is t = 0.5 for a child
    // with the window [1, 3]. Children are called with `fromClock` false so that they don't map
    // the window a second time.
    const float local = duration * value;
    for (TweenComponent* c : children) {
        const float span = c->end - c->start;
        if (!(span > 0.0f)) {
            if (local >= c->start) {
                c->apply(false, 1.0f);
            }
            continue;
        }
        const float t = (local - c->start) / span;
        if (t >= 0.0f && t <= 1.0f) {
            c->apply(false, t);
        }
    }
}

void TweenTimeline::addChild(TweenComponent* child) {
    if (!child) {
        return;
    }
    // A component may be listed only once, because each entry is released to the pool separately.
    children.push_back(child);
    flags |= TIMING_DIRTY;
}

void TweenTimeline::removeChild(TweenComponent* child) {
    auto it = std::find(children.begin(), children.end(), child);
    // A component that is not a child is left alone and not released.
    if (it == children.end()) {
        return;
    }
    children.erase(it);
    TweenComponent::Pool().release(child);
    flags |= TIMING_DIRTY;
}

void TweenTimeline::releaseChildren() {
    auto& components = TweenComponent::Pool();
    for (TweenComponent* c : children) {
        components.release(c);
    }
    // Emptying the list keeps a later reset or the pool's destroy hook from returning the same
    // children twice.
    children.clear();
}

void TweenTimeline::reset() {
    Tween::reset();
    releaseChildren();
}

} // namespace Tulm
