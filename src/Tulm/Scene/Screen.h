#pragma once

#include "Tulm/Core/Base.h"
#include "Tulm/Input/InputHandler.h"

#include <math/mat4.h>
#include <math/vec4.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace filament {
class Camera;
class View;
} // namespace filament

namespace Tulm {

class Camera;
class CameraManipulator;
class GestureHandler;
class GestureLock;
class PickHandler;
class PostProcessor;
class Scene;
class ScreenHost;

// One view on a scene: a Filament view with its camera, the scene it shows, and what turns a window's input into
// gestures, picks and camera motion. A screen is one of its window's input handlers; a window node (its
// `ScreenHost`) places it in a window and gives it its viewport, and the frame prepares and renders it.
//
// Screens form share groups: the first screen (the root) is listed by the context, the screens made from it with
// `createShared` show the same node tree (each through a scene of its own), and preparing or rendering the root
// prepares or renders the whole group. Main thread only.
class Screen : public Base, public InputHandler {
public:
    // InputHandler flags set by `handleInput`.
    static constexpr uint32_t POINTER_OVER = 0x2;
    static constexpr uint32_t POINTER_INSIDE = 0x400;

    // Events posted when a gesture is taken by the gesture lock: while locked, or turning the lock on.
    static constexpr uint16_t EVENT_GESTURE_LOCKED = 20001;
    static constexpr uint16_t EVENT_GESTURE_TAKEN = 20002;

    // Projection parameters of `setViewport`: projection -1 keeps the camera's projection, 0 perspective,
    // 1 orthographic; the field of view (degrees) spans the height (VERTICAL), the width (HORIZONTAL), the
    // diagonal, or the longer side (ADAPTIVE).
    enum FovDirection : int32_t { VERTICAL = 0, HORIZONTAL = 1, DIAGONAL = 2, ADAPTIVE = 3 };
    struct Projection {
        int32_t projection = -1;
        int32_t fovDirection = VERTICAL;
        double fov = 0.0;
    };
    struct Rect {
        float x, y, width, height;
    };
    // (width, height, channels, pixels, size in bytes), called once.
    using ReadbackCallback = std::function<void(int, int, int, std::shared_ptr<uint8_t>, uint64_t)>;

    explicit Screen(Context* context, Screen* shareWith = nullptr);
    ~Screen() override;

    Screen* createShared();
    // Index 0 is the group's root; throws std::out_of_range beyond the group.
    Screen* getSubScreen(size_t index) const;
    Screen* getShareRoot() const { return shareRoot; }
    // Every screen of the group, the root first (empty for a screen that is not a root).
    const std::vector<Screen*>& groupScreens() const { return shareRoot->group; }

    // Active and input-enabled, and (x, y) inside the viewport, edges included.
    bool contains(float x, float y) const override;
    bool handleInput(const InputState& state, uint32_t above, float dt) override;

    // Rounded to whole pixels, halves away from zero; the camera is not touched.
    void setViewport(float x, float y, float width, float height);
    // Nothing when the rounded rectangle is the current viewport; else rebuilds the projection unless it is kept
    // (or the rectangle is empty), then sets the viewport.
    virtual void setViewport(const Rect& rect, const Projection& projection);
    void getViewport(float& left, float& bottom, float& width, float& height) const;
    // Left, bottom, width, height in window pixels.
    filament::math::float4 viewport() const;
    float width() const { return viewport().z; }
    float height() const { return viewport().w; }
    // Normalised device coordinates to window pixels (z negated), and back.
    filament::math::mat4f viewportMatrix() const;
    filament::math::mat4f inverseViewportMatrix() const;

    void setAntiAliasing(bool fxaa);
    // Below 2 switches multisampling off.
    void setSampleCount(uint8_t samples);
    void setShadowing(bool enabled);
    void setPostProcessing(bool enabled);
    void setTranslucent(bool translucent);

    // The next render of this (active) screen reads its viewport back as RGBA bytes.
    void requestReadback(ReadbackCallback callback);

    // Once per frame: the scene (while active), then the rest of the group; sets the change signature.
    virtual void prepare();
    // Between the window's begin and end of frame: the view (while active), then the rest of the group.
    virtual void render();

    // The manipulator becomes the camera object (the old one is deleted); it must drive this screen's Filament
    // camera. Null goes back to a plain camera around the same Filament camera.
    void setCameraManipulator(CameraManipulator* manipulator);
    // Takes ownership; the old one is deleted.
    void setPostProcessor(PostProcessor* postProcessor);

    Scene* getScene() const { return scene.get(); }
    filament::View* getView() const { return view; }
    Camera* getCamera() const { return camera.get(); }
    filament::Camera* getFilamentCamera() const { return filamentCamera; }
    CameraManipulator* getCameraManipulator() const { return manipulator; }
    GestureHandler* getGestureHandler() const { return gestureHandler.get(); }
    GestureLock* getGestureLock() const { return gestureLock.get(); }
    PickHandler* getPickHandler() const { return pickHandler.get(); }
    PostProcessor* getPostProcessor() const { return postProcessor.get(); }
    // The manipulator's distance to its target; 0 without a manipulator.
    double cameraDistance() const;

    uint32_t changeSignature() const { return signature; }
    // The window node that shows the screen, or null.
    ScreenHost* windowNode() const { return node; }
    void setWindowNode(ScreenHost* windowNode) { node = windowNode; }

    float pixelScale = 1.0f;
    // Position of the group's root among the context's root screens, and of this screen inside its group.
    int32_t contextIndex = -1;
    int32_t groupIndex = -1;

protected:
    // For screens that prepare without the scene graph.
    void setChangeSignature(uint32_t value) { signature = value; }

private:
    void post(uint16_t type);
    void serveReadback();

    // The destructor releases these in a fixed order, not in the reverse of this one.
    std::unique_ptr<Scene> scene;
    std::unique_ptr<GestureHandler> gestureHandler;
    // The camera object itself when set (owned through `camera`).
    CameraManipulator* manipulator = nullptr;
    std::unique_ptr<GestureLock> gestureLock;
    std::unique_ptr<PickHandler> pickHandler;
    ScreenHost* node = nullptr;
    std::unique_ptr<Camera> camera;
    std::unique_ptr<PostProcessor> postProcessor;
    ReadbackCallback readback;
    filament::View* view = nullptr;
    filament::Camera* filamentCamera = nullptr;
    Screen* shareRoot = nullptr;
    std::vector<Screen*> group;
    uint32_t signature = 0;
    std::vector<InputReceiver*> receiverCopy;
};

} // namespace Tulm
