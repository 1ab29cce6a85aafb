/*
 * Turns a window position into a ray in view space, in world space and relative to the camera. The
 * camera matrices are worked out first, because aiming reads the stored inverse viewport, inverse
 * projection, model and camera rotation. A later move on the same camera therefore needs only the
 * aiming step. The record does this work in double precision and then narrows the results into its
 * single precision ray, so the two rays differ by rounding only.
 */
#include "Tulm/Scene/PickRay.h"

#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>

#include <cmath>

namespace Tulm {

using namespace filament::math;

namespace {

template <typename T> using Mat = details::TMat44<T>;
template <typename T> using Vec3 = details::TVec3<T>;
template <typename T> using Vec4 = details::TVec4<T>;

// Starts from the identity and replaces the first three columns, so the last column stays (0, 0,
// 0, 1) and the translation is dropped.
template <typename T> Mat<T> rotationOnly(const Mat<T>& m) {
    Mat<T> r;
    for (int c = 0; c < 3; ++c) {
        r[c] = Vec4<T>(m[c].xyz, T(0));
    }
    return r;
}

// Swaps the upper 3x3 across its diagonal and drops the translation. The result is the inverse
// rotation only while the axes are of unit length and perpendicular, so a scaled camera would
// break it.
template <typename T> Mat<T> transposedRotation(const Mat<T>& m) {
    Mat<T> r;
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) {
            r[c][row] = m[row][c];
        }
    }
    return r;
}

// Direction and length from `near` to `far`; a zero-length ray keeps a zero direction.
template <typename T> void span(const Vec3<T>& near, const Vec3<T>& far, Vec3<T>& direction, T& length) {
    const Vec3<T> d = far - near;
    length = std::sqrt(dot(d, d));
    // The comparison is also false for NaN, so a ray with undefined ends gets a zero direction
    // while its length stays NaN.
    direction = length > T(0) ? d / length : Vec3<T>(T(0));
}

// The screen's viewport mapping (and its inverse) made in T: the screen's own float matrices would cost the
// double ray its precision.
template <typename T> Mat<T> viewportMatrix(const float4& v, bool inverse) {
    const T x = v.x, y = v.y, w = v.z, h = v.w;
    Mat<T> m;
    // Negating z is its own inverse, so both directions share this entry.
    m[2][2] = T(-1);
    if (!inverse) {
        // Normalised -1 to 1 becomes the viewport's edges: with x = 100 and w = 800 the scale is
        // 400 and the offset 500, so -1 lands on 100 and 1 on 900.
        m[0][0] = w / 2;
        m[1][1] = h / 2;
        m[3][0] = x + w / 2;
        m[3][1] = y + h / 2;
    } else {
        // The same numbers backwards: the scale is 2 / 800 = 0.0025 and the offset -200 / 800 - 1
        // = -1.25, so window x 500 returns to 0. Width and height must not be zero here.
        m[0][0] = 2 / w;
        m[1][1] = 2 / h;
        m[3][0] = -2 * x / w - 1;
        m[3][1] = -2 * y / h - 1;
    }
    return m;
}

} // namespace

template <typename T> void PickRayT<T>::setCamera(const Screen* s) {
    const Camera* camera = s->getCamera();
    const Mat<T> c(camera->getModelMatrix());
    // A rigid pose: the view is its transpose-and-negate, not a general inverse.
    this->view = transposedRotation(c);
    // The translation is the camera position turned into view axes and negated: an unrotated
    // camera at (0, 0, 5) gives (0, 0, -5).
    this->view[3] = Vec4<T>(-(this->view * Vec4<T>(c[3].xyz, T(0))).xyz, T(1));
    this->projection = Mat<T>(camera->getProjection());
    this->viewport = viewportMatrix<T>(s->viewport(), false);
    this->projectionView = this->projection * this->view;
    this->windowFromWorld = this->viewport * this->projectionView;
    this->model = c;
    this->inverseProjection = Mat<T>(camera->getInverseProjection());
    this->inverseViewport = viewportMatrix<T>(s->viewport(), true);
    this->worldFromClip = this->model * this->inverseProjection;
    this->worldFromWindow = this->worldFromClip * this->inverseViewport;
    this->cameraPosition = c[3].xyz;
    // From here on the matrices leave the camera position out. They take or give points relative
    // to the camera, so large world coordinates do not use up the precision of the products.
    this->viewRotation = transposedRotation(c);
    this->projectionViewRotation = this->projection * this->viewRotation;
    this->windowFromRelative = this->viewport * this->projectionViewRotation;
    this->cameraRotation = rotationOnly(c);
    this->relativeFromClip = this->cameraRotation * this->inverseProjection;
    this->relativeFromWindow = this->relativeFromClip * this->inverseViewport;
}

template <typename T> void PickRayT<T>::set(const Screen* s, T px, T py) {
    screen = s;
    // Must come before setPosition, which reads the inverse matrices stored here.
    setCamera(s);
    const filament::Camera* camera = s->getCamera()->getCamera();
    nearPlane = T(camera->getNear());
    farPlane = T(camera->getCullingFar());
    pixelScale = T(s->pixelScale);
    setPosition(px, py);
}

template <typename T> void PickRayT<T>::setPosition(T px, T py) {
    x = px;
    y = py;
    const Vec4<T> n = this->inverseViewport * Vec4<T>(px, py, T(0), T(1));
    ndc = {n.x, n.y};
    // Clip z -1 and 1 are the two ends of the depth range. A perspective inverse leaves w
    // different from 1, hence the division below.
    const Vec4<T> a = this->inverseProjection * Vec4<T>(ndc.x, ndc.y, T(-1), T(1));
    const Vec4<T> b = this->inverseProjection * Vec4<T>(ndc.x, ndc.y, T(1), T(1));
    viewNear = a.xyz / a.w;
    viewFar = b.xyz / b.w;
    span(viewNear, viewFar, viewDirection, viewLength);
    worldNear = (this->model * Vec4<T>(viewNear, T(1))).xyz;
    worldFar = (this->model * Vec4<T>(viewFar, T(1))).xyz;
    span(worldNear, worldFar, worldDirection, worldLength);
    // Only the rotation is applied, so these points have world axes but their origin at the
    // camera: adding cameraPosition gives worldNear and worldFar.
    relativeNear = (this->cameraRotation * Vec4<T>(viewNear, T(1))).xyz;
    relativeFar = (this->cameraRotation * Vec4<T>(viewFar, T(1))).xyz;
    span(relativeNear, relativeFar, relativeDirection, relativeLength);
}

// The member templates are defined in this source file, so other sources can link only against the
// two precisions instantiated here.
template struct PickRayT<double>;
template struct PickRayT<float>;

void PickRecord::aim(const Screen* screen, double x, double y) {
    rayD.set(screen, x, y);
    syncFloat(true);
}

void PickRecord::moveTo(double x, double y) {
    rayD.setPosition(x, y);
    syncFloat(false);
}

// Subtracts the camera position in double precision before projecting, then aims the copy at the
// resulting window position. The matrices are those of the last aim, so one must have happened.
// Under a perspective projection a point in the camera's own plane has w = 0 and gives no finite
// position.
PickRecord PickRecord::aimAt(const double3& point) const {
    PickRecord copy = *this;
    const double3 d = point - rayD.cameraPosition;
    const double4 p = rayD.windowFromRelative * double4(d, 1.0);
    copy.rayD.setPosition(p.x / p.w, p.y / p.w);
    copy.syncFloat(false);
    return copy;
}

void PickRecord::syncFloat(bool withMatrices) {
    if (withMatrices) {
        // The initialisers fill the base struct by position, so they must follow its field order.
        // Nearly all are matrices of one type, and the compiler would accept two that were
        // swapped.
        static_cast<CameraMatricesF&>(rayF) = {
            mat4f(rayD.view),
            mat4f(rayD.projection),
            mat4f(rayD.viewport),
            mat4f(rayD.projectionView),
            mat4f(rayD.windowFromWorld),
            mat4f(rayD.model),
            mat4f(rayD.inverseProjection),
            mat4f(rayD.inverseViewport),
            mat4f(rayD.worldFromClip),
            mat4f(rayD.worldFromWindow),
            float3(rayD.cameraPosition),
            mat4f(rayD.viewRotation),
            mat4f(rayD.projectionViewRotation),
            mat4f(rayD.windowFromRelative),
            mat4f(rayD.cameraRotation),
            mat4f(rayD.relativeFromClip),
            mat4f(rayD.relativeFromWindow),
        };
    }
    rayF.screen = rayD.screen;
    rayF.x = float(rayD.x);
    rayF.y = float(rayD.y);
    rayF.ndc = float2(rayD.ndc);
    rayF.viewNear = float3(rayD.viewNear);
    rayF.viewFar = float3(rayD.viewFar);
    rayF.viewDirection = float3(rayD.viewDirection);
    rayF.viewLength = float(rayD.viewLength);
    rayF.worldNear = float3(rayD.worldNear);
    rayF.worldFar = float3(rayD.worldFar);
    rayF.worldDirection = float3(rayD.worldDirection);
    rayF.worldLength = float(rayD.worldLength);
    rayF.relativeNear = float3(rayD.relativeNear);
    rayF.relativeFar = float3(rayD.relativeFar);
    rayF.relativeDirection = float3(rayD.relativeDirection);
    rayF.relativeLength = float(rayD.relativeLength);
    rayF.pixelScale = float(rayD.pixelScale);
    rayF.nearPlane = float(rayD.nearPlane);
    rayF.farPlane = float(rayD.farPlane);
}

} // namespace Tulm
