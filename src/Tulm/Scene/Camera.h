#pragma once

#include <math/mat4.h>
#include <math/vec3.h>
#include <math/vec4.h>

namespace filament {
class Camera;
}

namespace Tulm {

class Context;
class Node;

// The engine's wrapper of one Filament camera. Filament keeps a single-precision pose, so the wrapper keeps the
// double model matrix itself and hands Filament the pose relative to the render origin of the tree the camera
// looks at (see `Node::setRenderOrigin`): near the camera that difference is small and loses nothing in floats.
// The wrapper never destroys the Filament camera: whoever made it does.
class Camera {
public:
    // Makes a new entity and a Filament camera on it.
    explicit Camera(Context* context);
    explicit Camera(filament::Camera* camera);
    virtual ~Camera() = default;

    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    virtual void setModelMatrix(const filament::math::mat4& model);
    virtual filament::math::mat4 getModelMatrix() const;
    virtual void setCustomProjection(const filament::math::mat4& projection, double near, double far);
    // The culling projection (finite far plane), which holds the camera's scaling and shift.
    virtual filament::math::mat4 getProjection() const;
    virtual void setScaling(double sx, double sy);
    // Frames the box (centre, half extents): turned in place to look along -`direction` when one is given, the
    // camera moves back along its backward axis until the box's extent across the view fills `fraction` of it
    // along the tighter axis. A fraction of 0 or a view that gives no finite distance changes nothing.
    virtual void fitBounds(const float* direction, const filament::math::double3& center,
                           const filament::math::double3& halfExtent, float fraction);
    // Frames a node's world-space box (its local bounds through its world transform).
    void fitNode(const Node* node, float fraction);

    filament::math::mat4 getInverseProjection() const;
    bool isOrthographic() const;
    // Hands the (virtual) model matrix to the Filament camera.
    void applyModelMatrix();
    filament::math::double4 getScaling() const;

    // The point the Filament pose is made relative to; changing it re-applies the pose.
    void setRenderOrigin(const filament::math::double3& origin);
    const filament::math::double3& getRenderOrigin() const { return renderOrigin; }

    filament::Camera* getCamera() const { return camera; }

private:
    void adopt();

    filament::Camera* camera;
    filament::math::mat4 model;
    filament::math::double3 renderOrigin{0.0};
};

} // namespace Tulm
