#pragma once

#include "Tulm/Scene/CameraMatrices.h"

#include <math/vec2.h>

namespace Tulm {

class Screen;

// A view's matrices and the ray through one window position, in view space, in world space and relative to the
// camera position. `setCamera` alone serves whoever only needs the matrices; `setPosition` re-aims with the stored
// matrices. PickRay is double precision, PickRayF the same computed in single precision.
template <typename T> struct PickRayT : CameraMatricesT<T> {
    using Vec2 = filament::math::details::TVec2<T>;
    using Vec3 = filament::math::details::TVec3<T>;

    void setCamera(const Screen* screen);
    void set(const Screen* screen, T x, T y);
    void setPosition(T x, T y);

    const Screen* screen = nullptr;
    T x = 0;
    T y = 0;
    Vec2 ndc{0};
    Vec3 viewNear{0}, viewFar{0}, viewDirection{0};
    T viewLength = 0;
    Vec3 worldNear{0}, worldFar{0}, worldDirection{0};
    T worldLength = 0;
    Vec3 relativeNear{0}, relativeFar{0}, relativeDirection{0};
    T relativeLength = 0;
    T pixelScale = 1;
    T nearPlane = 0;
    T farPlane = 0;
};

using PickRay = PickRayT<double>;
using PickRayF = PickRayT<float>;

// The ray twice: in single precision for drawing and shaders, in double precision for the tests picking makes.
struct PickRecord {
    void aim(const Screen* screen, double x, double y);
    void aim(const Screen* screen, float x, float y) { aim(screen, double(x), double(y)); }
    // Re-aims with the matrices of the last `aim`, even when the camera has moved since.
    void moveTo(double x, double y);
    void moveTo(float x, float y) { moveTo(double(x), double(y)); }
    // A copy aimed through the window position of a world point; this record is left as it is.
    PickRecord aimAt(const filament::math::double3& point) const;
    PickRecord aimAt(const filament::math::float3& point) const { return aimAt(filament::math::double3(point)); }

    const PickRay& ray() const { return rayD; }
    void syncFloat(bool withMatrices);

    PickRayF rayF;
    PickRay rayD;
};

} // namespace Tulm
