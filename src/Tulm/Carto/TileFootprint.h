#pragma once

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>

#include <vector>

namespace Tulm {

template <typename T> struct CameraMatricesT;
using CameraMatrices = CameraMatricesT<double>;

// The view footprint of a frame: the convex polygon in which the camera's view volume meets the ground plane
// y = 0, in the plane frame (x, v = -z) relative to the camera. A map cell is visible when its rectangle overlaps
// the footprint and either its visible part spans more than 24 pixels vertically or the camera stands nearly
// above it. Computed once a frame, then asked for every cell; double precision throughout. A far corner at
// infinity (the infinite far plane of the studio's projections) makes its edges rays, never NaN. Any thread, one
// frame's footprint at a time.
class TileFootprint {
public:
    static constexpr double MinimumPixels = 24.0;

    struct Line {
        double a = 0, b = 0, c = 0; // a·x + b·v + c >= 0 inside; (a, b) of unit length
    };

    void compute(const CameraMatrices& camera);
    // The cell's box in scene coordinates (only x and z count).
    bool isVisible(const filament::math::double3& centre, const filament::math::double3& halfExtents) const;

    const std::vector<filament::math::double3>& groundPoints() const { return ground; }
    // Counter-clockwise, the first point repeated at the end; empty when the view does not reach the ground.
    const std::vector<filament::math::double2>& polygon() const { return hull; }
    const std::vector<Line>& edgeLines() const { return lines; }

private:
    // Of the frame's camera record, what the cell tests read (a copy: the record need not outlive the call).
    bool computed = false;
    filament::math::mat4 windowFromRelative;
    filament::math::double3 cameraPosition{};
    std::vector<filament::math::double3> ground;
    std::vector<filament::math::double2> plane;
    std::vector<filament::math::double2> hull;
    std::vector<Line> lines;
};

} // namespace Tulm
