#pragma once

#include "Tulm/Scene/Screen.h"

#include <functional>
#include <memory>

struct ImGuiContext;

namespace Tulm::UI {

class InstanceUI;

// The screen that hosts one window's immediate-mode UI: it owns one `InstanceUI` (and so its own UI context),
// begins the UI frame in the input phase, runs the owner's UI callback and converts the draw data in the prepare
// phase, and renders its own view, whose scene holds only the UI renderable. Its orthographic camera puts UI
// coordinates (0, 0) at the top-left corner, y downwards, in units of the pixel scale. It claims pointer input
// only where the UI wants the mouse, and comes first among its window's input handlers. Main thread only.
class ScreenUI : public Screen {
public:
    using RenderCallback = std::function<void(ScreenUI*, void*)>;

    // frameState
    static constexpr uint32_t FRAME_BEGUN = 0x2;
    static constexpr uint32_t FRAME_RENDERED = 0x4;

    explicit ScreenUI(Context* context);
    ~ScreenUI() override;

    bool contains(float x, float y) const override;
    bool handleInput(const InputState& state, uint32_t above, float dt) override;
    void prepare() override;
    void render() override;

    ImGuiContext* makeCurrent();
    void setSetClipboardTextFn(void (*fn)(void* userData, const char* text));
    void setGetClipboardTextFn(const char* (*fn)(void* userData));
    bool wantCaptureMouse() const;
    bool wantCaptureKeyboard() const;
    bool isWithinFrame() const;
    // For this frame only: the view renders just the whole pixels the UI drew, leaving the rest of the window as
    // the views under it left it (they must cover it). Post-processing then costs what the UI covers, not the
    // whole window. Asked from inside the UI frame (the render callback).
    void renderDrawnAreaOnly();

    InstanceUI* getInstance() const { return instance.get(); }

    RenderCallback renderCallback;
    void* renderCallbackUserData = nullptr;

    float cachedViewport[4] = {0, 0, 0, 0};
    float cachedScale = 0.0f;
    uint32_t frameState = 1;

private:
    // Looks at the box from (left, top) of `width` x `height` in UI units, y down.
    void lookAt(double left, double top, double width, double height);

    std::unique_ptr<InstanceUI> instance;
};

} // namespace Tulm::UI
