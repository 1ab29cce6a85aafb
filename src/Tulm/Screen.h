#pragma once

#include "Tulm/Base.h"

#include <math/mat4.h>
#include <math/vec4.h>

#include <cstdint>
#include <vector>

namespace filament {
class View;
}

namespace Tulm {

class Camera;
class CameraManipulator;
class Scene;

// One view on a scene: a Filament view with its camera and the scene it shows. Screens form share groups: the
// first screen (the root) is listed by the context, and the screens made from it with `createShared` show the same
// node tree, each through a scene of its own. For now this holds the view, camera, scene and group bookkeeping that
// scenes and pick rays read; input, gestures, picking and post-processing join it with the engine core's screen.
class Screen : public Base {
public:
    explicit Screen(Context* context, Screen* shareWith = nullptr);
    ~Screen() override;

    Screen* createShared();
    Screen* getSubScreen(size_t index) const;

    // Rounded to whole pixels, halves away from zero.
    void setViewport(float x, float y, float width, float height);
    // Left, bottom, width, height in window pixels.
    filament::math::float4 viewport() const;
    float width() const { return viewport().z; }
    float height() const { return viewport().w; }
    // Normalised device coordinates to window pixels (z negated), and back.
    filament::math::mat4f viewportMatrix() const;
    filament::math::mat4f inverseViewportMatrix() const;

    // Prepares this screen's scene, then the other screens of its group.
    virtual void prepare();

    Scene* getScene() const { return scene; }
    filament::View* getView() const { return view; }
    Camera* getCamera() const { return camera; }
    CameraManipulator* getCameraManipulator() const { return manipulator; }
    // The manipulator's "distance" property; 0 without a manipulator.
    double cameraDistance() const { return 0.0; }

    float pixelScale = 1.0f;
    // Position of the group's root among the context's root screens, and of this screen inside its group.
    int32_t contextIndex = -1;
    int32_t groupIndex = -1;
    uint32_t changeSignature = 0;

private:
    Scene* scene = nullptr;
    Camera* camera = nullptr;
    CameraManipulator* manipulator = nullptr;
    filament::View* view = nullptr;
    Screen* shareRoot = nullptr;
    std::vector<Screen*> groupScreens;
};

} // namespace Tulm
