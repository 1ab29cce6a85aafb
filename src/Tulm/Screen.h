#pragma once

#include "Tulm/Base.h"
#include "Tulm/InputHandler.h"

#include <cstdint>

namespace Tulm {

class WindowNode;

// One view on a scene, placed in a window by a window node, which gives it its viewport. It is also one of its
// window's input handlers. For now it carries what windows and their manager ask of it: the viewport, the hit test,
// the preparation step with its change signature, and the back reference to its window node.
class Screen : public Base, public InputHandler {
public:
    // Projection parameters of `setViewport`: projection -1 keeps the camera's projection.
    struct Projection {
        int32_t projection = -1;
        int32_t fovDirection = 0;
        double fov = 0.0;
    };
    struct Rect {
        float x, y, width, height;
    };

    explicit Screen(Context* context);
    ~Screen() override;

    // Active and input-enabled, and (x, y) inside the viewport, edges included.
    bool contains(float x, float y) const override;
    bool handleInput(const InputState& state, uint32_t above, float dt) override;

    // Rounds to whole pixels, halves away from zero.
    void setViewport(float x, float y, float width, float height);
    virtual void setViewport(const Rect& rect, const Projection& projection);
    void getViewport(float& left, float& bottom, float& width, float& height) const;

    // Once per frame; sets the change signature (0 while inactive).
    virtual void prepare();
    virtual void render() {}

    uint32_t changeSignature() const { return signature; }
    WindowNode* windowNode() const { return node; }
    void setWindowNode(WindowNode* windowNode) { node = windowNode; }

protected:
    // What the screen's content reports as changed; mixed into the change signature.
    uint32_t revision = 1;

private:
    int32_t left = 0;
    int32_t bottom = 0;
    uint32_t viewWidth = 0;
    uint32_t viewHeight = 0;
    uint32_t signature = 0;
    WindowNode* node = nullptr;
};

} // namespace Tulm
