/*
 * Steers a camera around a center point by pitch, yaw, distance and elevation, for three choices
 * of up axis. The parameters and the pose matrix are two forms of one state, each with its own
 * dirty flags: decomposeMatrix reads a newly set matrix into the parameters, composeMatrix builds
 * the matrix from changed parameters. Decomposing has to come first, or composing would overwrite
 * the new matrix with old values. Wheel and gesture input goes through the clamping setters;
 * panning drags, taps and pinches first turn pointer positions into points on the ground plane.
 */
#include "Tulm/Scene/OrbitManipulator.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/MathUtils.h"
#include "Tulm/Event/Event.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Input/Gesture.h"
#include "Tulm/Input/InputState.h"
#include "Tulm/Scene/Screen.h"

#include <algorithm>
#include <cmath>

namespace Tulm {

using namespace filament::math;

namespace {

// Stores a parameter and marks it for the next apply only when it really changes.
inline void assignChanged(double& field, bool& dirty, double value) {
    // A NaN would compare unequal to everything and mark the field on each call, so the setters
    // test for it beforehand.
    if (value != field) {
        field = value;
        dirty = true;
    }
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegrees = 0.017453292519943295;
constexpr double kEps = 1e-4;

// Middle button or Ctrl rotates (Alt-drags belong to many Linux window managers); the left button pans and picks;
// Shift zooms fast.
constexpr uint16_t ROTATE_MASK = 0x4 | 0x88;
constexpr uint16_t PAN_MASK = 0x1;
constexpr uint16_t PICK_MASK = 0x1;
constexpr uint16_t FAST_ZOOM_MASK = 0x220;

// Up axis U, and the backward (F0) and right (R0) directions at yaw 0.
struct AxisTable {
    double3 up, forward, right;
};

// In each row right = up x backward, which composeMatrix relies on to get a right-handed pose; a
// new row must keep this.
constexpr AxisTable table(Orientation o) {
    switch (o) {
    case Orientation::Z_UP: return {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}};
    case Orientation::X_UP: return {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    default: return {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    }
}

// Right-handed rotation of v by a about the unit axis u.
double3 rotate(const double3& u, double a, const double3& v) {
    // The part of v along u stays and the rest turns. With u = Y, v = Z and a quarter turn the
    // result is X, so a positive yaw swings the camera from +Z toward +X when Y is up.
    const double c = std::cos(a), s = std::sin(a);
    return v * c + cross(u, v) * s + u * (dot(u, v) * (1.0 - c));
}

double clampTo(double x, double min, double max) {
    // NaN passes through both comparisons, so clamping does not filter it.
    return std::min(std::max(x, min), max);
}

// The divisor of a cosine from the product of two squared lengths: 1 when they are unit already.
double cosineDivisor(double k) {
    return std::abs(k - 1.0) < kEps ? k : std::sqrt(k);
}

} // namespace

template <typename A>
OrbitManipulator<A>::OrbitManipulator(filament::Camera* camera) : CameraManipulator(camera) {
    // `hash` reads the block as raw bytes, where padding could make equal parameters hash
    // differently. Four scalars, four ranges of two and five vectors of three give 4 + 8 + 15 =
    // 27; a new field changes this number.
    static_assert(sizeof(Parameters) == 27 * sizeof(double), "the parameter block must be 27 packed doubles");
    // A pitch of a quarter turn is a level view. With Y up, these values place the camera at (0,
    // 0, 8), looking along -Z at the origin.
    params.pitch = kPi / 2.0;
    params.yaw = 0.0;
    params.elevation = 0.0;
    params.distance = 8.0;
    params.center = double3(0.0);
    params.pitchRange = {0.0, kPi};
    params.yawRange = {-kTwoPi, kTwoPi};
    params.distanceRange = {1.0, 1000.0};
    params.elevationRange = {-kInf, kInf};
    params.centerRangeMin = double3(-kInf);
    params.centerRangeMax = double3(kInf);
    params.deltaCenterRangeMin = double3(-kInf);
    params.deltaCenterRangeMax = double3(kInf);
    initialize();
}

// Sets the default tests of the input mask. One set bit of a mask is enough, so a state can pass
// several tests at once: 0x1 passes both pan and pick, and the gesture type decides between them.
template <typename A>
void OrbitManipulator<A>::initialize() {
    rotatePredicate = [](const OrbitManipulator&, uint16_t mask) { return (mask & ROTATE_MASK) != 0; };
    panPredicate = [](const OrbitManipulator&, uint16_t mask) { return (mask & PAN_MASK) != 0; };
    pickPredicate = [](const OrbitManipulator&, uint16_t mask) { return (mask & PICK_MASK) != 0; };
    fastZoomPredicate = [](const OrbitManipulator&, uint16_t mask) { return (mask & FAST_ZOOM_MASK) != 0; };
}

// Only stores the pose; reading it into parameters waits for the next setter, read or update, so
// of several matrices set in a row just the last is decomposed.
template <typename A>
void OrbitManipulator<A>::setModelMatrix(const mat4& model) {
    modelMatrix = model;
    matrixDirty = true;
}

template <typename A>
mat4 OrbitManipulator<A>::getModelMatrix() const {
    // The pose is a cache of the parameters: reading it brings it up to date.
    auto* self = const_cast<OrbitManipulator*>(this);
    self->decomposeMatrix();
    self->composeMatrix();
    return modelMatrix;
}

template <typename A>
void OrbitManipulator<A>::setCustomProjection(const mat4& projection, double near, double far) {
    Camera::setCustomProjection(projection, near, far);
    // The orthographic scale is applied in composeMatrix, which would return early after a new
    // projection if no parameter had changed.
    projectionDirty = true;
}

template <typename A>
void OrbitManipulator<A>::fitBounds(const float* direction, const double3& center, const double3& halfExtent,
                                    float fraction) {
    constexpr AxisTable t = table(A::orientation);
    double3 c = center;
    // Drops the center's height, leaving it on the plane through the origin: with Z up, (3, 4, 5)
    // becomes (3, 4, 0).
    c -= t.up * dot(t.up, c);
    Camera::fitBounds(direction, c, halfExtent, fraction);
    decomposeMatrix();
    composeMatrix();
    // composeMatrix has just lowered the parameter flags, so the change has to be reported
    // separately.
    markChanged();
}

template <typename A>
uint32_t OrbitManipulator<A>::hash(uint32_t seed) const {
    // The ranges are part of the block, so a new limit changes the hashed bytes even when the pose
    // stays the same.
    return crc32(seed, &params, sizeof(Parameters));
}

template <typename A>
bool OrbitManipulator<A>::isDirty() const {
    // The parameter flags drop whenever the matrix is composed, which a mere getModelMatrix can
    // cause; `changed` is lowered in `update`.
    return pitchDirty || yawDirty || distanceDirty || elevationDirty || centerDirty || projectionDirty || changed;
}

template <typename A>
void OrbitManipulator<A>::update() {
    decomposeMatrix();
    composeMatrix();
    changed = false;
}

template <typename A>
void OrbitManipulator<A>::composeMatrix() {
    if (!(pitchDirty || yawDirty || distanceDirty || elevationDirty || centerDirty || projectionDirty)) {
        return;
    }
    constexpr AxisTable t = table(A::orientation);
    mat4& m = modelMatrix;
    const double w = m[3][3];
    // The 3x3 part and the position are overwritten below, so the division matters for m[3][3],
    // which becomes 1. A zero is left alone rather than divided by.
    if (w != 0.0) {
        for (int c = 0; c < 4; ++c) {
            m[c] /= w;
        }
    }
    m[0][3] = m[1][3] = m[2][3] = 0.0;

    // `right` depends on yaw alone, so it stays defined when the camera looks straight down. Pitch
    // 0 puts `backward` on the up axis (camera above), pi/2 makes it level, and beyond that the
    // camera is below.
    const double3 right = rotate(t.up, params.yaw, t.right);
    const double3 backward =
        t.up * std::cos(params.pitch) + rotate(t.up, params.yaw, t.forward) * std::sin(params.pitch);
    const double3 up = cross(backward, right);
    // With Y up, center 0, elevation 2, distance 8, yaw 0 and pitch 60 degrees, `backward` is (0,
    // 0.5, 0.866) and the camera stands at about (0, 6, 6.93).
    const double3 position = params.center + t.up * params.elevation + backward * params.distance;
    m[0].xyz = right;
    m[1].xyz = up;
    m[2].xyz = backward;
    m[3].xyz = position;

    if (isOrthographic()) {
        // An orthographic view zooms by scaling.
        const double s = params.distance >= 1.0 ? 1.0 / params.distance : 1.0;
        // Distance 4 gives a scale of 0.25; below 1 the scale stays at 1, so moving closer no
        // longer enlarges.
        setScaling(s, s);
    }
    pitchDirty = yawDirty = distanceDirty = elevationDirty = centerDirty = projectionDirty = false;
}

// Recovers pitch, yaw, distance and center from the pose. A matrix cannot tell elevation from
// center height, so elevation is kept and the center is sought where the view line meets the plane
// at that elevation. Roll has no parameter and is dropped.
template <typename A>
void OrbitManipulator<A>::decomposeMatrix() {
    if (!matrixDirty) {
        return;
    }
    constexpr AxisTable t = table(A::orientation);
    const double3 U = t.up;
    const double3 e = U * params.elevation;
    mat4& m = modelMatrix;
    const double w = m[3][3];
    if (w != 0.0) {
        for (int c = 0; c < 4; ++c) {
            m[c] /= w;
        }
    }
    m[0][3] = m[1][3] = m[2][3] = 0.0;
    double3 right = normalize(m[0].xyz);
    double3 backward = normalize(m[2].xyz);

    const double3 p = m[3].xyz;
    const double3 pe = p - e;
    // Height of the camera above the elevation plane. For a camera at (0, 6, 6.93) with elevation
    // 2, Y up and `backward` (0, 0.5, 0.866), h = 4 and facing = 0.5, so the distance is 8 and the
    // center the origin.
    const double h = dot(U, pe);
    double derivedDistance = params.distance;
    double3 c;
    const double facing = dot(backward, U);
    // A view parallel to the plane never meets it: keep the distance rather than reach infinity.
    if (std::abs(h) >= kEps && std::abs(facing) >= 1e-9) {
        double d = h / facing;
        if (std::signbit(d)) {
            // Looking away from the plane: turn the pose around.
            backward = -backward;
            // Flipping both axes is a half turn about the camera's own up axis, which stays as it
            // was. The center comes out at the same point, now with a positive distance.
            right = -right;
            d = -d;
        }
        derivedDistance = d;
        c = pe - backward * d;
    } else {
        // The center is placed at the old distance along the view line, so it need not lie on the
        // plane.
        c = pe - backward * params.distance;
    }

    // Signed angle about U from `reference` to `column`, after removing the column's part along U.
    // The result lies between -pi and pi, positive in the sense of `rotate`: with Y up, from Z to
    // X is +pi/2.
    auto yawFrom = [&](const double3& column, const double3& reference) {
        const double3 v = column - U * dot(U, column);
        const double k = dot(reference, reference) * dot(v, v);
        // What is left of the column is too short to have a direction, so yaw falls back to 0.
        if (k < kEps) {
            return 0.0;
        }
        const double cs = dot(v, reference) / cosineDivisor(k);
        // Cosines this close to 1 or -1 snap to exactly 0 or pi; an angle below about 0.014
        // radians therefore reads as 0.
        if (std::abs(std::abs(cs) - 1.0) < kEps) {
            return cs > 0.0 ? 0.0 : kPi;
        }
        const double a = std::acos(clampTo(cs, -1.0, 1.0));
        return dot(cross(reference, v), U) < 0.0 ? -a : a;
    };

    double pitch = 0.0;
    double yaw = 0.0;
    const double k = dot(U, U) * dot(backward, backward);
    if (std::abs(k) < kEps) {
        yaw = yawFrom(right, t.right);
    } else {
        pitch = std::acos(clampTo(dot(backward, U) / cosineDivisor(k), -1.0, 1.0));
        // Looking straight down or up, `backward` lies along the up axis and carries no yaw, so
        // yaw is taken from the right axis instead.
        if (pitch < kEps || std::abs(pitch - kPi) < kEps) {
            yaw = yawFrom(right, t.right);
        } else {
            yaw = yawFrom(backward, t.forward);
        }
    }

    // The axes are rebuilt from the yaw just found, which levels the horizon and makes them
    // perpendicular again.
    right = rotate(U, yaw, t.right);
    m[0].xyz = right;
    m[1].xyz = cross(backward, right);
    m[2].xyz = backward;

    // Must be lowered before the setters: each of them calls decomposeMatrix first, and with the
    // flag still up they would recurse without end.
    matrixDirty = false;
    // The setters clamp to the ranges and raise their flags, so a pose outside the limits is moved
    // inside at the next compose.
    setPitch(pitch);
    setYaw(yaw);
    setDistance(derivedDistance);
    setCenter(c);
}

template <typename A>
void OrbitManipulator<A>::setPitch(double x) {
    decomposeMatrix();
    if (!std::isnan(x)) {
        // Whole turns are removed before clamping: 2.5 pi becomes 0.5 pi, while -0.1 keeps its
        // sign and is raised to 0 by the default range.
        assignChanged(params.pitch, pitchDirty, clampTo(std::fmod(x, kTwoPi), params.pitchRange.x, params.pitchRange.y));
    }
}

template <typename A>
void OrbitManipulator<A>::setYaw(double x) {
    decomposeMatrix();
    if (!std::isnan(x)) {
        // fmod keeps the sign, so -7 becomes about -0.72, and -pi/2 and 3 pi/2 remain different
        // values although they give the same view. A limited range has to allow for that.
        assignChanged(params.yaw, yawDirty, clampTo(std::fmod(x, kTwoPi), params.yawRange.x, params.yawRange.y));
    }
}

template <typename A>
void OrbitManipulator<A>::setDistance(double x) {
    decomposeMatrix();
    if (!std::isnan(x)) {
        assignChanged(params.distance, distanceDirty, clampTo(x, params.distanceRange.x, params.distanceRange.y));
    }
}

template <typename A>
void OrbitManipulator<A>::setElevation(double x) {
    decomposeMatrix();
    if (!std::isnan(x)) {
        assignChanged(params.elevation, elevationDirty, clampTo(x, params.elevationRange.x, params.elevationRange.y));
    }
}

// All or nothing: the clamped vector is built aside, and a NaN in one component leaves the whole
// center unchanged.
template <typename A>
void OrbitManipulator<A>::setCenter(const double3& value) {
    decomposeMatrix();
    double3 c;
    for (int i = 0; i < 3; ++i) {
        if (std::isnan(value[i])) {
            return;
        }
        c[i] = clampTo(value[i], params.centerRangeMin[i], params.centerRangeMax[i]);
    }
    if (c.x != params.center.x || c.y != params.center.y || c.z != params.center.z) {
        params.center = c;
        centerDirty = true;
    }
}

// Limits the step on each axis first, then lets setCenter limit the resulting point. With a step
// range of -1 to 1, a step of 5 moves the center by 1 at most.
template <typename A>
void OrbitManipulator<A>::setDeltaCenter(const double3& d) {
    double3 step;
    for (int i = 0; i < 3; ++i) {
        step[i] = clampTo(d[i], params.deltaCenterRangeMin[i], params.deltaCenterRangeMax[i]);
    }
    setCenter(params.center + step);
}

template <typename A>
void OrbitManipulator<A>::setLeadingSpace(double v) {
    constexpr AxisTable t = table(A::orientation);
    // Moves the center level in the viewing direction, whatever the pitch: with Y up and yaw 0, v
    // = 2 lowers z by 2. The move is relative, so repeated calls add up.
    setCenter(params.center - rotate(t.up, params.yaw, t.forward) * v);
}

namespace {

// Takes [min, max] when it is a range and differs from the stored one; the caller then re-clamps its value.
template <typename Range>
bool replaceRange(Range& range, double min, double max) {
    // Equal bounds are accepted and pin the value; a reversed pair leaves the old range in place.
    if (min > max || (min == range.x && max == range.y)) {
        return false;
    }
    range = {min, max};
    return true;
}

} // namespace

template <typename A>
void OrbitManipulator<A>::setPitchRange(double min, double max) {
    // Pitch is kept between the two poles. A range wholly outside collapses into a reversed one,
    // (-2, -1) into (0, -1), and is then refused.
    min = std::max(min, 0.0);
    max = std::min(max, kPi);
    if (replaceRange(params.pitchRange, min, max)) {
        setPitch(params.pitch);
    }
}

template <typename A>
void OrbitManipulator<A>::setYawRange(double min, double max) {
    if (replaceRange(params.yawRange, min, max)) {
        setYaw(params.yaw);
    }
}

template <typename A>
void OrbitManipulator<A>::setDistanceRange(double min, double max) {
    if (replaceRange(params.distanceRange, min, max)) {
        setDistance(params.distance);
    }
}

template <typename A>
void OrbitManipulator<A>::setElevationRange(double min, double max) {
    if (replaceRange(params.elevationRange, min, max)) {
        setElevation(params.elevation);
    }
}

template <typename A>
bool OrbitManipulator<A>::setParameter(std::string_view name, bool value) {
    if (name == "useDoubleTapToCenter") {
        useDoubleTapToCenter = value;
        return true;
    }
    return false;
}

// True means that the name is known, not that something changed: the setters may clamp the value
// or ignore a NaN. Angles are radians unless the name says degrees.
template <typename A>
bool OrbitManipulator<A>::setParameter(std::string_view name, double value) {
    if (name == "pitch") setPitch(value);
    else if (name == "pitchInDegrees") setPitch(value * kDegrees);
    else if (name == "yaw") setYaw(value);
    else if (name == "yawInDegrees") setYaw(value * kDegrees);
    else if (name == "distance") setDistance(value);
    else if (name == "elevation") setElevation(value);
    else if (name == "leadingSpace") setLeadingSpace(value);
    else if (name == "deltaPitch") addPitch(value);
    else if (name == "deltaPitchInDegrees") addPitch(value * kDegrees);
    else if (name == "deltaYaw") addYaw(value);
    else if (name == "deltaYawInDegrees") addYaw(value * kDegrees);
    else if (name == "deltaDistance") addDistance(value);
    else if (name == "deltaElevation") addElevation(value);
    else return false;
    return true;
}

template <typename A>
bool OrbitManipulator<A>::setParameter(std::string_view name, const double2& v) {
    if (name == "pitchRange") setPitchRange(v.x, v.y);
    else if (name == "pitchRangeInDegrees") setPitchRange(v.x * kDegrees, v.y * kDegrees);
    else if (name == "yawRange") setYawRange(v.x, v.y);
    else if (name == "yawRangeInDegrees") setYawRange(v.x * kDegrees, v.y * kDegrees);
    else if (name == "distanceRange") setDistanceRange(v.x, v.y);
    else if (name == "elevationRange") setElevationRange(v.x, v.y);
    else return false;
    return true;
}

template <typename A>
bool OrbitManipulator<A>::setParameter(std::string_view name, const double3& v) {
    if (name == "center") setCenter(v);
    else if (name == "deltaCenter") setDeltaCenter(v);
    else if (name == "deltaCenterRangeMin") params.deltaCenterRangeMin = v;
    else if (name == "deltaCenterRangeMax") params.deltaCenterRangeMax = v;
    else return false;
    return true;
}

template <typename A>
bool OrbitManipulator<A>::getParameter(std::string_view, bool&) const {
    return false;
}

// Angles come back in radians, and the degree names of setParameter are not known here. An unknown
// name leaves `value` as it was.
template <typename A>
bool OrbitManipulator<A>::getParameter(std::string_view name, double& value) const {
    if (name == "pitch") value = params.pitch;
    else if (name == "yaw") value = params.yaw;
    else if (name == "distance") value = params.distance;
    else if (name == "elevation") value = params.elevation;
    else return false;
    return true;
}

template <typename A>
bool OrbitManipulator<A>::getParameter(std::string_view, double2&) const {
    return false;
}

template <typename A>
bool OrbitManipulator<A>::getParameter(std::string_view name, double3& value) const {
    if (name != "center") {
        return false;
    }
    value = params.center;
    return true;
}

template <typename A>
bool OrbitManipulator<A>::receive(InputHandler& from, const InputState& state, float) {
    if (!(from.flags & Screen::POINTER_OVER)) {
        return false;
    }
    double w = state.wheel.dy;
    if (holds(fastZoomPredicate, state.mask)) {
        w *= 10.0;
    }
    if (w != 0.0 && !std::isnan(w)) {
        // Positive wheel motion moves closer: w = 10 gives 1.15, so distance 8 becomes about 6.96.
        // The clamp keeps the factor positive and limits one event to halving or doubling the
        // distance.
        const double factor = clampTo(1.0 + 0.015 * w, 0.5, 2.0);
        setDistance(params.distance / factor);
    }
    return true;
}

// Finds the point of the ground plane under a screen position, or nothing when the viewport is
// empty or the line gives no usable intersection. It brings the pose up to date on the way.
template <typename A>
std::optional<double3> OrbitManipulator<A>::groundHit(const Screen& screen, float x, float y) {
    constexpr AxisTable t = table(A::orientation);
    const double pitch = params.pitch;
    const float4 v = screen.viewport();
    if (v.z <= 0.0f || v.w <= 0.0f) {
        return std::nullopt;
    }
    const mat4 model = getModelMatrix();
    const double3 position = model[3].xyz;
    mat4 Rm = model;
    // The translation is left out and the intersection is done relative to the camera, so large
    // world coordinates do not eat up precision; `position` is added back at the end.
    Rm[3] = double4(0.0, 0.0, 0.0, 1.0);
    mat4 Wn;
    // Maps pixels to the -1..1 range: with viewport x = 100 and width 800, pixel 500 becomes 1.25
    // - 0.25 - 1 = 0. The y axis is not flipped.
    Wn[0][0] = 2.0 / v.z;
    Wn[1][1] = 2.0 / v.w;
    Wn[2][2] = -1.0;
    Wn[3][0] = -2.0 * v.x / v.z - 1.0;
    Wn[3][1] = -2.0 * v.y / v.w - 1.0;
    const mat4 Uw = (Rm * getInverseProjection()) * Wn;
    // Two points at opposite ends of the depth range define the line through the pixel.
    const double4 a4 = Uw * double4(x, y, -1.0, 1.0);
    const double4 b4 = Uw * double4(x, y, 1.0, 1.0);
    // A zero w is a point at infinity, which cannot be divided back into space.
    if (a4.w == 0.0 || b4.w == 0.0) {
        return std::nullopt;
    }
    const double3 a = a4.xyz / a4.w;
    const double3 b = b4.xyz / b4.w;

    const double3 planePoint = params.center + t.up * params.elevation - position;
    // Steep means within 45 degrees of looking straight down or straight up.
    const bool steep = pitch < 0.7853981633974483 || pitch > 2.356194490192345;
    // Near the horizon a plane halfway between up and backward keeps the intersection well conditioned.
    const double3 normal = steep ? t.up : (model[1].xyz + model[2].xyz);
    double3 hit;
    if (intersectLinePlane(a, b, planePoint, normal, &hit) <= 3) {
        return std::nullopt;
    }
    double3 world = hit + position;
    // Points on the tilted plane differ in height; removing the up component makes the difference
    // of two hits a purely level move.
    if (!steep) {
        world -= t.up * dot(t.up, world);
    }
    if (!std::isfinite(world.x) || !std::isfinite(world.y) || !std::isfinite(world.z)) {
        return std::nullopt;
    }
    return world;
}

template <typename A>
bool OrbitManipulator<A>::receive(InputHandler& from, GestureHandler&, Gesture& gesture) {
    auto* screen = dynamic_cast<Screen*>(&from);
    if (!screen) {
        return false;
    }
    const float4 v = screen->viewport();
    const double W = v.z, H = v.w;
    if (W <= 0.0 || H <= 0.0) {
        // No size to measure motion against.
        return true;
    }
    // The starting values are copied because the setters below change `params` one after another,
    // while each formula needs the pose from before the gesture step.
    const double pitch = params.pitch;
    const double yaw = params.yaw;
    const double distance = params.distance;
    const uint16_t m = gesture.mask;
    const bool pan = holds(panPredicate, m);
    const bool rotating = holds(rotatePredicate, m);
    const bool pick = holds(pickPredicate, m);

    switch (gesture.type) {
    case Gesture::DRAG: {
        const PointerSlot& a = gesture.previous[0];
        const PointerSlot& b = gesture.current[0];
        // Rotation is tested first, so a drag whose mask passes both tests turns the view instead
        // of panning.
        if (rotating) {
            // A drag across the full width is a whole turn: 100 pixels to the right on a width of
            // 800 lowers yaw by 45 degrees.
            setYaw(yaw + (a.x - b.x) / W * kTwoPi);
            setPitch(pitch + (b.y - a.y) / H * kTwoPi);
        } else if (pan) {
            // Both hits are taken with the same pose. Moving the center by their difference brings
            // the ground point that was under the pointer back under it, unless a range limits the
            // step.
            const auto ha = groundHit(*screen, a.x, a.y);
            const auto hb = groundHit(*screen, b.x, b.y);
            if (ha && hb) {
                setDeltaCenter(*ha - *hb);
            }
        }
        break;
    }
    case Gesture::TAP:
    case Gesture::MULTIPLE_TAP:
    case Gesture::LONG_PRESS: {
        if (!pick) {
            break;
        }
        const PointerSlot& b = gesture.current[0];
        const auto hit = groundHit(*screen, b.x, b.y);
        if (!hit) {
            break;
        }
        Event* event = EventManager::EventPool::acquire();
        event->type = gesture.type == Gesture::TAP            ? EVENT_TAP
                      : gesture.type == Gesture::MULTIPLE_TAP ? EVENT_MULTIPLE_TAP
                                                              : EVENT_LONG_PRESS;
        event->source = screen;
        event->target = screen;
        event->setParcel(*hit);
        screen->getContext()->getEventManager()->post(event);
        // The hit was computed before this move, so the event carries the point seen in the old
        // view.
        if (gesture.type == Gesture::MULTIPLE_TAP && useDoubleTapToCenter) {
            setCenter(*hit);
        }
        break;
    }
    case Gesture::PINCH: {
        constexpr AxisTable t = table(A::orientation);
        // The four hits have to come from one unchanged pose, so they are all taken before a
        // setter runs; if one misses the ground, this step is skipped.
        const auto P1 = groundHit(*screen, gesture.previous[0].x, gesture.previous[0].y);
        const auto P2 = groundHit(*screen, gesture.previous[1].x, gesture.previous[1].y);
        const auto C1 = groundHit(*screen, gesture.current[0].x, gesture.current[0].y);
        const auto C2 = groundHit(*screen, gesture.current[1].x, gesture.current[1].y);
        if (!P1 || !P2 || !C1 || !C2) {
            break;
        }
        const double3 Av = *C2 - *C1;
        const double3 Bv = *P2 - *P1;
        const double lengthA = length(Av);
        const double lengthB = length(Bv);
        // Coincident hits have no scale or angle.
        if (lengthA < 1e-9 || lengthB < 1e-9) {
            break;
        }
        // Angle of a ground vector about the up axis, measured from the right direction at yaw 0.
        auto angle = [&t](const double3& w) { return std::atan2(dot(t.up, cross(t.right, w)), dot(t.right, w)); };
        // Fingers spread to twice their ground distance give s = 2, which halves the camera
        // distance below.
        const double s = lengthA / lengthB;
        const double delta = angle(Av) - angle(Bv);
        const double3 Pm = (*P1 + *P2) * 0.5;
        const double3 Cm = (*C1 + *C2) * 0.5;
        const double3 center = params.center;
        setYaw(yaw - delta);
        setDistance(distance / s);
        // Keeps the ground point between the fingers between them. With delta 0, s = 2, center 0
        // and both midpoints at x = 4, the center moves to 4 - 4 / 2 = 2: the midpoint is now half
        // as far from it, matching the halved distance.
        setCenter(Pm + rotate(t.up, -delta, center - Cm) / s);
        break;
    }
    case Gesture::PAN: {
        const PointerSlot& a1 = gesture.previous[0];
        const PointerSlot& a2 = gesture.previous[1];
        const PointerSlot& b1 = gesture.current[0];
        const PointerSlot& b2 = gesture.current[1];
        // The mean vertical motion of both fingers tilts the view, a quarter turn per screen
        // height: 100 pixels on a height of 800 give about 11 degrees, a quarter of what a
        // rotating drag gives.
        setPitch(pitch + ((double(b1.y) + b2.y) - (double(a1.y) + a2.y)) * 0.5 * (kPi / 2.0) / H);
        break;
    }
    default:
        break;
    }
    return true;
}

// The member bodies live in this source, so other sources can link only the orientations
// instantiated here. A new one also needs its own case in `table`, which otherwise falls back to Y
// up.
template class OrbitManipulator<axis<Orientation::Y_UP>>;
template class OrbitManipulator<axis<Orientation::Z_UP>>;
template class OrbitManipulator<axis<Orientation::X_UP>>;

} // namespace Tulm
