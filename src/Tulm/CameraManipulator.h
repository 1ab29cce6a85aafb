#pragma once

#include "Tulm/Camera.h"
#include "Tulm/GestureReceiver.h"
#include "Tulm/InputReceiver.h"

#include <cstdint>

namespace Tulm {

// A camera that moves itself under a screen's input and gestures. The screen that has one offers it the input
// after the pick handler and pushes its pose to Filament once a frame while preparing. This base moves nothing;
// the orbit rigs derive from it.
class CameraManipulator : public Camera, public InputReceiver, public GestureReceiver {
public:
    explicit CameraManipulator(filament::Camera* camera) : Camera(camera) {}
    ~CameraManipulator() override = default;

    bool receive(InputHandler&, const InputState&, float) override { return false; }
    bool receive(InputHandler&, GestureHandler&, Gesture&) override { return false; }

    // Mixed into the screen's change signature: equal while the pose and parameters are unchanged.
    virtual uint32_t hash(uint32_t seed) const { return seed; }
    // Distance from the camera to the point it orbits.
    virtual double distance() const { return 0.0; }
};

} // namespace Tulm
