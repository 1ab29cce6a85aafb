#pragma once

#include "Tulm/Core/ObjectPool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tulm {

class Base;

// Animates one value over time: a clock normalised to the duration, a start delay, a repeat mode and a small
// state machine (idle, running, paused, finished) driven by requests applied at the next update. Tweens are made
// and destroyed only by their pools, and live in a context's `TweenManager` while they run.
class Tween {
public:
    enum Flags : uint16_t {
        RUNNING = 0x0001,
        PAUSED = 0x0002,
        FINISHED = 0x0004,
        IN_DELAY = 0x0020,
        REVERSE = 0x0040,
        RELEASE_WHEN_FINISHED = 0x0100,
        TIMING_DIRTY = 0x0400,
        REQUEST_RESTART = 0x1000,
        REQUEST_PAUSE = 0x2000,
        REQUEST_RESUME = 0x4000,
        REQUEST_STOP = 0x8000,
    };
    static constexpr uint16_t STATE_BITS = RUNNING | PAUSED | FINISHED;
    static constexpr uint16_t REQUEST_BITS = REQUEST_RESTART | REQUEST_PAUSE | REQUEST_RESUME | REQUEST_STOP;

    enum RepeatMode : uint8_t { ONCE = 0, LOOP = 1, PING_PONG = 2 };
    enum Kind : uint8_t { PLAIN = 0, COMPONENT = 1, TIMELINE = 2 };

    // True when it recomputed the timing.
    virtual bool preUpdate() = 0;
    // `fromClock`: the value is the tween's own normalised clock; otherwise a timeline's local value.
    virtual void apply(bool fromClock, float value) = 0;
    // Back to the pooled state; `target`, `kind` and `id` stay.
    virtual void reset();

    void update(float dt);

    void setRepeatMode(uint8_t mode) { repeatMode = mode; }
    void setDelay(float seconds) { delay = seconds; }
    void setReleaseWhenFinished(bool release);
    void play() { request(REQUEST_RESTART); }
    void pause() { request(REQUEST_PAUSE); }
    void resume() { request(REQUEST_RESUME); }
    void stop() { request(REQUEST_STOP); }
    float getDuration();

    Base* target = nullptr;
    float elapsed = 0.0f;
    float duration = 0.0f;
    float delay = 0.0f;
    uint16_t flags = RELEASE_WHEN_FINISHED | TIMING_DIRTY;
    uint8_t repeatMode = ONCE;
    uint8_t kind = PLAIN;
    uint8_t easing = 0;
    uint32_t id = 0;

protected:
    explicit Tween(uint8_t kind) : kind(kind) {}
    ~Tween() = default;

private:
    void request(uint16_t bit) { flags = static_cast<uint16_t>((flags & ~REQUEST_BITS) | bit); }
    void finish();
};

// A pooled holder of one callable void(Base* target, float value).
struct TweenCallback {
    using Function = std::function<void(Base*, float)>;
    static constexpr uint16_t OWNS_FUNCTION = 0x8000;
    static constexpr size_t kStorageSize = 56;

    alignas(std::max_align_t) unsigned char storage[kStorageSize];
    void (*invoker)(void* storage, Base** target, float* value);
    uint16_t flags;

    static ObjectPool<TweenCallback>& Pool();

    // Small trivially copyable callables live in the storage; anything else as a std::function, which the pool
    // destroys when the holder is returned, so captures are never leaked.
    template <typename F>
    void set(F&& callable) {
        using C = std::decay_t<F>;
        clear();
        if constexpr (!std::is_same_v<C, Function> && std::is_trivially_copyable_v<C> &&
                      std::is_trivially_destructible_v<C> && sizeof(C) <= kStorageSize &&
                      alignof(C) <= alignof(std::max_align_t)) {
            new (storage) C(std::forward<F>(callable));
            invoker = [](void* s, Base** t, float* v) { (*std::launder(static_cast<C*>(s)))(*t, *v); };
        } else {
            new (storage) Function(std::forward<F>(callable));
            invoker = [](void* s, Base** t, float* v) { (*std::launder(static_cast<Function*>(s)))(*t, *v); };
            flags |= OWNS_FUNCTION;
        }
    }
    void clear();
};

// Maps the clock into its own window [start, end] (seconds), shapes it with an easing curve and hands the result
// to its callback.
class TweenComponent final : public Tween {
public:
    TweenComponent() : Tween(COMPONENT) {}

    static ObjectPool<TweenComponent>& Pool();

    bool preUpdate() override;
    void apply(bool fromClock, float value) override;
    void reset() override;

    // Takes a callback holder when there is none yet and stores the callable in it.
    template <typename F>
    void setCallback(F&& callable) {
        if (!callback) {
            callback = TweenCallback::Pool().acquire();
        }
        callback->set(std::forward<F>(callable));
    }
    void setWindow(float windowStart, float windowEnd);

    TweenCallback* callback = nullptr;
    float start = 0.0f;
    float end = 0.0f;
};

// Drives a list of components from one clock; each child's window is in seconds on the timeline's clock.
class TweenTimeline final : public Tween {
public:
    TweenTimeline() : Tween(TIMELINE) { children.reserve(8); }

    static ObjectPool<TweenTimeline>& Pool();

    bool preUpdate() override;
    void apply(bool fromClock, float value) override;
    void reset() override;

    // The timeline owns its children: a removed child goes back to the component pool.
    void addChild(TweenComponent* child);
    void removeChild(TweenComponent* child);
    const std::vector<TweenComponent*>& getChildren() const { return children; }

private:
    void releaseChildren();
    std::vector<TweenComponent*> children;
};

} // namespace Tulm
