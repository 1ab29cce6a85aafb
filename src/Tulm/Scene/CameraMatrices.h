#pragma once

#include <math/mat4.h>
#include <math/vec3.h>

namespace Tulm {

class Screen;

// Every matrix of one view that picking, screen-space drawing and per-view geometry need, made at once from the
// screen's camera, projection and viewport. "Relative" forms put the camera at the origin (world orientation), so
// map-scale coordinates keep their precision when made relative to the camera position first.
template <typename T> struct CameraMatricesT {
    using Mat = filament::math::details::TMat44<T>;
    using Vec3 = filament::math::details::TVec3<T>;

    Mat view;                   // V = [R^T, -R^T t]
    Mat projection;             // P
    Mat viewport;               // Vp: normalised device coordinates to window pixels
    Mat projectionView;         // P V
    Mat windowFromWorld;        // Vp P V
    Mat model;                  // C = [R, t], camera to world
    Mat inverseProjection;      // P^-1
    Mat inverseViewport;        // Vp^-1
    Mat worldFromClip;          // C P^-1
    Mat worldFromWindow;        // C P^-1 Vp^-1
    Vec3 cameraPosition;        // t
    Mat viewRotation;           // Rv = R^T
    Mat projectionViewRotation; // P Rv
    Mat windowFromRelative;     // Vp P Rv
    Mat cameraRotation;         // Rc = R
    Mat relativeFromClip;       // Rc P^-1
    Mat relativeFromWindow;     // Rc P^-1 Vp^-1
};

using CameraMatrices = CameraMatricesT<double>;
using CameraMatricesF = CameraMatricesT<float>;

// The view matrix of a rigid camera pose, by transposing the rotation (no general inverse).
filament::math::mat4 viewFromModel(const filament::math::mat4& model);

} // namespace Tulm
