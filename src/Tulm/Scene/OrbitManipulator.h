#pragma once

#include "Tulm/Scene/CameraManipulator.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace Tulm {

class Screen;

// The world up axis of an orbit rig.
enum class Orientation : uint8_t { Y_UP = 0, Z_UP = 1, X_UP = 2 };

// Pairs an up axis with the vector type the rig computes in.
template <Orientation O, typename V = filament::math::double3>
struct axis {
    static constexpr Orientation orientation = O;
    using vector = V;
};

// A camera that circles an orbit centre on a sphere given by pitch, yaw and distance; the centre can be lifted by
// an elevation and moved over the ground plane (the plane through the origin at right angles to the up axis).
// The parameters are the truth: `modelMatrix` is a cache rebuilt lazily when a parameter changed, and a pose handed
// in as a matrix is taken apart into parameters (dropping roll) at the next read or setter.
//
// Under input: the wheel zooms, a drag rotates (middle button or Ctrl) or pans the ground under the pointer (left
// button), two fingers pinch, turn and tilt, and taps post events 21001 (tap), 21002 (multiple tap) and 21003 (long
// press) carrying the ground point under the pointer. Main thread only.
template <typename A>
class OrbitManipulator : public CameraManipulator {
public:
    using vec3 = typename A::vector;
    using Predicate = std::function<bool(const OrbitManipulator&, uint16_t)>;

    static constexpr uint16_t EVENT_TAP = 21001;
    static constexpr uint16_t EVENT_MULTIPLE_TAP = 21002;
    static constexpr uint16_t EVENT_LONG_PRESS = 21003;

    static constexpr double kInf = std::numeric_limits<double>::infinity();

    // Laid out as 27 contiguous doubles: the state hash covers exactly these bytes.
    struct Parameters {
        double pitch;
        double yaw;
        double elevation;
        double distance;
        filament::math::double3 center;
        filament::math::double2 pitchRange;
        filament::math::double2 yawRange;
        filament::math::double2 distanceRange;
        filament::math::double2 elevationRange;
        filament::math::double3 centerRangeMin;
        filament::math::double3 centerRangeMax;
        filament::math::double3 deltaCenterRangeMin;
        filament::math::double3 deltaCenterRangeMax;
    };

    // Drives an existing Filament camera, which stays its maker's.
    explicit OrbitManipulator(filament::Camera* camera);
    ~OrbitManipulator() override = default;

    void setModelMatrix(const filament::math::mat4& model) override;
    filament::math::mat4 getModelMatrix() const override;
    void setCustomProjection(const filament::math::mat4& projection, double near, double far) override;
    // Frames the box with its centre dropped onto the ground plane, then re-derives the orbit from the pose.
    void fitBounds(const float* direction, const filament::math::double3& center,
                   const filament::math::double3& halfExtent, float fraction) override;

    uint32_t hash(uint32_t seed) const override;
    bool isDirty() const override;
    void markChanged() override { changed = true; }
    void update() override;

    bool setParameter(std::string_view name, bool value) override;
    bool setParameter(std::string_view name, double value) override;
    bool setParameter(std::string_view name, const filament::math::double2& value) override;
    bool setParameter(std::string_view name, const filament::math::double3& value) override;
    bool getParameter(std::string_view name, bool& value) const override;
    bool getParameter(std::string_view name, double& value) const override;
    bool getParameter(std::string_view name, filament::math::double2& value) const override;
    bool getParameter(std::string_view name, filament::math::double3& value) const override;

    // Wheel zoom, while the pointer is over the sending screen.
    bool receive(InputHandler& from, const InputState& state, float dt) override;
    // Drags, taps and two-finger gestures; only a screen may send them.
    bool receive(InputHandler& from, GestureHandler& handler, Gesture& gesture) override;

    double distance() const override { return params.distance; }

    void setPitch(double x);
    void setYaw(double x);
    void setDistance(double x);
    void setElevation(double x);
    void setCenter(const filament::math::double3& c);
    void setDeltaCenter(const filament::math::double3& d);
    // Moves the centre by v along the horizontal viewing direction, away from the camera.
    void setLeadingSpace(double v);
    void setPitchRange(double min, double max);
    void setYawRange(double min, double max);
    void setDistanceRange(double min, double max);
    void setElevationRange(double min, double max);
    void addPitch(double x) { setPitch(params.pitch + x); }
    void addYaw(double x) { setYaw(params.yaw + x); }
    void addDistance(double x) { setDistance(params.distance + x); }
    void addElevation(double x) { setElevation(params.elevation + x); }

    const Parameters& parameters() const { return params; }
    bool usesDoubleTapToCenter() const { return useDoubleTapToCenter; }

    // The world point on the ground under the pointer position (x, y) of `screen`, when there is one.
    std::optional<filament::math::double3> groundHit(const Screen& screen, float x, float y);

    // Never empty: an empty predicate answers false.
    Predicate rotatePredicate;
    Predicate panPredicate;
    Predicate pickPredicate;
    Predicate fastZoomPredicate;

private:
    void initialize();
    void composeMatrix();
    void decomposeMatrix();
    bool holds(const Predicate& predicate, uint16_t mask) const { return predicate && predicate(*this, mask); }

    filament::math::mat4 modelMatrix;
    Parameters params;
    bool pitchDirty = true;
    bool yawDirty = true;
    bool distanceDirty = true;
    bool elevationDirty = true;
    bool centerDirty = true;
    bool matrixDirty = false;
    bool projectionDirty = false;
    bool changed = false;
    bool useDoubleTapToCenter = false;
};

using OrbitManipulatorY = OrbitManipulator<axis<Orientation::Y_UP>>;
using OrbitManipulatorZ = OrbitManipulator<axis<Orientation::Z_UP>>;
using OrbitManipulatorX = OrbitManipulator<axis<Orientation::X_UP>>;

extern template class OrbitManipulator<axis<Orientation::Y_UP>>;
extern template class OrbitManipulator<axis<Orientation::Z_UP>>;
extern template class OrbitManipulator<axis<Orientation::X_UP>>;

} // namespace Tulm
