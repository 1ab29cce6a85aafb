#pragma once

#include "studio/document/Locatable.h"

#include <array>
#include <functional>

namespace Tulm {
class Camera;
class CameraManipulator;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

// Focusing moves the main view's orbit to the object's centre, at the distance that fits the object's box into
// every shown view (perspective and orthographic alike); the camera sync carries the change to the other views in
// the same frame. Main thread only.
class FramingFocusCamera : public FocusCamera {
public:
    using Views = std::array<Tulm::CameraManipulator*, 4>;

    void setElevation(double elevation) override;
    void setCenter(const double3& center) override;
    void setExtent(const double3& halfExtent) override;
    void apply() override {}

    // The orbit distance at which a box of this half extent about the orbit centre fills at most `fill` of the
    // view along its tighter axis; 0 when the view's projection cannot tell.
    static double framingDistance(const Tulm::Camera& view, const double3& halfExtent, double fill);

    // Views[0] is the main view, whose orbit the focus moves.
    Views views{};
    // Whether a view is on screen; every view counts without it.
    std::function<bool(size_t)> isShown;
};

} // namespace Tulm::Studio::IntegrationUI
