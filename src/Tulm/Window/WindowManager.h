#pragma once

#include "Tulm/Signal.h"

namespace Tulm {

class Context;

// Owns the engine windows and window nodes of one context and keeps one window current by copying its objects
// into the context's current-window slots. The context creates it; windows, their swap chains and renderers are
// made through it.
class WindowManager {
public:
    // The process-wide one-time step that the program entry and every context run first.
    static void initializeOnce();
    // A manager for `context`; without a native window the context's current-window slots are cleared.
    static WindowManager* create(Context* context, void* nativeWindow);

    ~WindowManager();

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    Context* context() const { return owner; }
    Signal& beginSignal() { return begin; }
    Signal& endSignal() { return end; }
    bool isQuitRequested() const { return quitRequested; }
    void setQuitRequested(bool quit) { quitRequested = quit; }

private:
    explicit WindowManager(Context* context);

    Context* owner;
    bool quitRequested = false;
    Signal begin;
    Signal end;
};

} // namespace Tulm
