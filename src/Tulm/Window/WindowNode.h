#pragma once

#include "Tulm/Scene/ScreenHost.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tulm {

class InputManager;
class Layout;
class Screen;
class Window;

// The place of one screen inside one engine window: it binds the screen to the window, owns the layout that gives
// the screen its rectangle, registers the screen with the window's input manager, and carries the callbacks and
// orders the frame uses (resize after layout, skip before rendering, close, prepare and render orders). The window
// manager creates, numbers, owns and destroys nodes. Main thread only.
class WindowNode : public ScreenHost {
public:
    // Places the node in `window` at once when given (laid out, resize callback run once); a node without a
    // window needs a screen.
    WindowNode(Window* window, Screen* screen);
    ~WindowNode() override;

    WindowNode(const WindowNode&) = delete;
    WindowNode& operator=(const WindowNode&) = delete;

    // An empty function installs the default callback (the screen's viewport follows the layout rectangle).
    void registerResize(std::function<void(WindowNode*)> callback);
    void notifyResize();
    void registerSkip(std::function<bool(WindowNode*)> predicate);
    bool shouldSkip();
    void registerClose(std::function<bool(WindowNode*)> callback);
    bool notifyClose();

    void setRenderOrder(int32_t order) { render = order; }
    int32_t renderOrder() const { return render; }
    void setPrepareOrder(int32_t order) { prepare = order; }
    int32_t prepareOrder() const { return prepare; }
    // The order of the screen's input handler.
    void setInputOrder(uint32_t order);
    uint32_t inputOrder() const;

    // Binds the share-group root of `screen` (or no screen); the input registration stays as it is.
    void setScreen(Screen* screen) override;
    // The input manager of the node's window; null while detached.
    InputManager* inputManager() const override;

    // Attaches the node under `parent`, with the nodes whose layouts lie below its own, in the window that owns
    // the parent's tree; null detaches.
    void setParentLayout(Layout* parent);
    // Takes the node and the nodes below its layout out of their window: off the window's node list and input
    // manager, the layout off its tree and its parent. The subtree below the layout stays intact.
    void detach();
    bool isDetached() const { return window_ == nullptr; }

    int32_t id() const { return nodeId; }
    Window* window() const { return window_; }
    Screen* screen() const { return screen_; }
    Layout* layout() const { return layout_.get(); }

private:
    friend class WindowManager;

    // Every screen of the node's screen group, the root first.
    void registerScreens(bool add);

    Window* window_ = nullptr;
    Screen* screen_ = nullptr;
    std::unique_ptr<Layout> layout_;
    std::function<void(WindowNode*)> resize;
    std::function<bool(WindowNode*)> close;
    std::function<bool(WindowNode*)> skip;
    int32_t nodeId = -1;
    int32_t render = 0;
    int32_t prepare = 0;
};

} // namespace Tulm
