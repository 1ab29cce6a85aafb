#pragma once

#include "Tulm/Input/GestureReceiver.h"
#include "Tulm/Input/InputReceiver.h"
#include "Tulm/Scene/Camera.h"

#include <math/vec2.h>
#include <math/vec3.h>

#include <cstdint>
#include <string_view>

namespace Tulm {

// A camera that moves itself under a screen's input and gestures. The screen that has one offers it the input
// after the pick handler and pushes its pose to Filament once a frame while preparing. Screens, setup and the
// editor drive a manipulator through this interface and named parameters, without knowing its kind; this base
// moves nothing and knows no parameter.
class CameraManipulator : public Camera, public InputReceiver, public GestureReceiver {
public:
    explicit CameraManipulator(filament::Camera* camera) : Camera(camera) {}
    ~CameraManipulator() override = default;

    bool receive(InputHandler&, const InputState&, float) override { return false; }
    bool receive(InputHandler&, GestureHandler&, Gesture&) override { return false; }

    // Mixed into the screen's change signature: equal while the pose and parameters are unchanged.
    virtual uint32_t hash(uint32_t seed) const { return seed; }
    // A parameter or the projection changed since the pose was last composed, or the camera was marked changed.
    virtual bool isDirty() const { return false; }
    virtual void markChanged() {}
    // Brings the pose up to date and clears the changed mark.
    virtual void update() {}

    // By name; false, changing nothing, for a name the manipulator does not know.
    virtual bool setParameter(std::string_view, bool) { return false; }
    virtual bool setParameter(std::string_view, double) { return false; }
    virtual bool setParameter(std::string_view, const filament::math::double2&) { return false; }
    virtual bool setParameter(std::string_view, const filament::math::double3&) { return false; }
    virtual bool getParameter(std::string_view, bool&) const { return false; }
    virtual bool getParameter(std::string_view, double&) const { return false; }
    virtual bool getParameter(std::string_view, filament::math::double2&) const { return false; }
    virtual bool getParameter(std::string_view, filament::math::double3&) const { return false; }

    // Distance from the camera to the point it orbits.
    virtual double distance() const { return 0.0; }
};

} // namespace Tulm
