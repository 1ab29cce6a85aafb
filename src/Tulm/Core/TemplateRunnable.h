#pragma once

#include "Tulm/Core/ObjectPool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace Tulm {

// One pooled callback of a signal: the callable, an optional firing interval and a one-shot flag. Small callables
// that are trivially copyable and destructible (lambdas capturing pointers and numbers) live in the runnable's
// own storage; anything else (captures with owning members, std::function) is held as a std::function, which the
// pool destroys when the runnable is returned, so no capture is ever leaked or bit-copied.
//
// Any thread may create runnables (taking a pool slot is locked).
template <size_t Capacity = sizeof(std::function<void()>)>
struct TemplateRunnable {
    using Function = std::function<void()>;
    static_assert(Capacity >= sizeof(Function), "the storage must hold a std::function");

    static constexpr uint16_t ONCE = 0x1;
    static constexpr uint16_t OWNS_FUNCTION = 0x8000;

    alignas(std::max_align_t) unsigned char storage[Capacity];
    void (*invoker)(TemplateRunnable*);
    uint16_t flags;
    float interval;    // seconds; 0 or less fires at every emission
    float accumulated; // seconds gathered towards the interval

    void run() { invoker(this); }

    static ObjectPool<TemplateRunnable>& Pool() {
        static ObjectPool<TemplateRunnable> pool(
            [](TemplateRunnable* r) { zero(r); }, {},
            [](TemplateRunnable* r) {
                destroyFunction(r);
                zero(r);
            },
            [](TemplateRunnable* r) { destroyFunction(r); });
        return pool;
    }

    // Takes a runnable from the pool holding `callable`. `flags` may carry ONCE.
    template <typename F>
    static TemplateRunnable* create(F&& callable, uint16_t flags = 0, float interval = 0.0f) {
        using C = std::decay_t<F>;
        TemplateRunnable* r = Pool().acquire();
        if constexpr (fitsInline<C>()) {
            new (r->storage) C(std::forward<F>(callable));
            r->invoker = [](TemplateRunnable* self) { (*std::launder(reinterpret_cast<C*>(self->storage)))(); };
        } else {
            new (r->storage) Function(std::forward<F>(callable));
            r->invoker = [](TemplateRunnable* self) {
                (*std::launder(reinterpret_cast<Function*>(self->storage)))();
            };
            r->flags |= OWNS_FUNCTION;
        }
        r->flags |= static_cast<uint16_t>(flags & ~OWNS_FUNCTION);
        r->interval = interval;
        return r;
    }

private:
    template <typename C>
    static constexpr bool fitsInline() {
        return !std::is_same_v<C, Function> && std::is_trivially_copyable_v<C> &&
               std::is_trivially_destructible_v<C> && sizeof(C) <= Capacity &&
               alignof(C) <= alignof(std::max_align_t);
    }
    static void destroyFunction(TemplateRunnable* r) {
        if (r->flags & OWNS_FUNCTION) {
            std::destroy_at(std::launder(reinterpret_cast<Function*>(r->storage)));
        }
    }
    static void zero(TemplateRunnable* r) {
        std::memset(r->storage, 0, sizeof(r->storage));
        r->invoker = nullptr;
        r->flags = 0;
        r->interval = 0.0f;
        r->accumulated = 0.0f;
    }
};

using Runnable = TemplateRunnable<>;

} // namespace Tulm
