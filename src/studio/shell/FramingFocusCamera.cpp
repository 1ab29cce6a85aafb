#include "studio/shell/FramingFocusCamera.h"

#include "Tulm/Scene/CameraManipulator.h"

#include <filament/Camera.h>
#include <math/mat4.h>
#include <math/vec4.h>

#include <algorithm>
#include <cmath>

namespace Tulm::Studio::IntegrationUI {

namespace {

// A margin around the framed box.
constexpr double FocusFill = 0.9;

} // namespace

void FramingFocusCamera::setElevation(double elevation) {
    if (views[0]) {
        views[0]->setParameter("elevation", elevation);
    }
}

void FramingFocusCamera::setCenter(const double3& center) {
    if (views[0]) {
        views[0]->setParameter("center", center);
    }
}

void FramingFocusCamera::setExtent(const double3& halfExtent) {
    if (!views[0]) {
        return;
    }
    // The views share one distance: the one that needs the most wins.
    double distance = 0.0;
    for (size_t i = 0; i < views.size(); ++i) {
        if (views[i] && (!isShown || isShown(i))) {
            distance = std::max(distance, framingDistance(*views[i], halfExtent, FocusFill));
        }
    }
    if (distance > 0.0 && std::isfinite(distance)) {
        views[0]->setParameter("distance", distance);
    }
}

double FramingFocusCamera::framingDistance(const Tulm::Camera& view, const double3& e, double fill) {
    const mat4 C = view.getModelMatrix();
    const filament::Camera* camera = view.getCamera();
    if (!camera || !(fill > 0.0)) {
        return 0.0;
    }
    // The projection the view renders with (Filament's carries the scaling). 1 / its entries are the view's half
    // width and height per unit of distance; an orthographic orbit zooms by a scaling of 1 / distance, so its own
    // scaling comes out first.
    const mat4 P = camera->getCullingProjectionMatrix();
    const bool orthographic = P[3][3] > 0.0;
    const filament::math::double4 scaling = orthographic ? camera->getScaling() : filament::math::double4(1.0);
    if (scaling.x == 0.0 || scaling.y == 0.0) {
        return 0.0;
    }
    const double px = std::abs(P[0][0] / scaling.x), py = std::abs(P[1][1] / scaling.y);
    auto across = [&](int axis) {
        const double3 a = normalize(C[axis].xyz);
        return e.x * std::abs(a.x) + e.y * std::abs(a.y) + e.z * std::abs(a.z);
    };
    double distance = std::max(across(0) * px, across(1) * py) / fill;
    if (!orthographic) {
        // Perspective: the near face of the box must fit too.
        distance += across(2);
    }
    return std::isfinite(distance) ? distance : 0.0;
}

} // namespace Tulm::Studio::IntegrationUI
