#pragma once

#include <cstdint>

namespace Tulm {

class Window;
class WindowManager;
class WindowNode;

// Makes a window (or a window node's window) current and names it in the render context for a stretch of code,
// then puts back the window and node that were there before. Main thread only.
class RenderContextScope {
public:
    explicit RenderContextScope(WindowManager* manager);
    RenderContextScope(WindowManager* manager, Window* window);
    RenderContextScope(WindowManager* manager, WindowNode* node);
    ~RenderContextScope();

    RenderContextScope(const RenderContextScope&) = delete;
    RenderContextScope& operator=(const RenderContextScope&) = delete;

    // Makes the node's window (or `window`) current and sets both in the render context.
    void enter(Window* window, WindowNode* node);

private:
    void remember();

    WindowManager* manager;
    int32_t previousId = -1;
    Window* previousWindow = nullptr;
    WindowNode* previousNode = nullptr;
    bool changed = false;
};

} // namespace Tulm
