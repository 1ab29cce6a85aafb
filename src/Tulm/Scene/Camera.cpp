#include "Tulm/Scene/Camera.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Scene/Node.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <utils/EntityManager.h>

#include <cmath>

namespace Tulm {

using namespace filament::math;

Camera::Camera(Context* context) : camera(context->getEngine()->createCamera(context->getEntityManager()->create())) {
    adopt();
}

Camera::Camera(filament::Camera* camera) : camera(camera) {
    adopt();
}

void Camera::adopt() {
    // The wrapper's own setters, not a subclass's: this runs from the constructors.
    Camera::setModelMatrix(mat4(camera->getModelMatrix()));
    // Filament keeps the scaling and shift apart and puts them back on whatever projection it is given: the
    // projection handed back is the one without them.
    const double4 s = camera->getScaling();
    const double2 shift = camera->getShift();
    mat4 scaling;
    scaling[0][0] = s.x;
    scaling[1][1] = s.y;
    scaling[3][0] = shift.x;
    scaling[3][1] = shift.y;
    const mat4 base = s.x != 0.0 && s.y != 0.0 ? inverse(scaling) * camera->getCullingProjectionMatrix()
                                               : camera->getCullingProjectionMatrix();
    Camera::setCustomProjection(base, camera->getNear(), camera->getCullingFar());
}

void Camera::setModelMatrix(const mat4& m) {
    model = m;
    applyModelMatrix();
}

mat4 Camera::getModelMatrix() const {
    return model;
}

void Camera::setCustomProjection(const mat4& projection, double near, double far) {
    camera->setCustomProjection(projection, near, far);
}

mat4 Camera::getProjection() const {
    // Filament's culling projection carries the scaling and shift already: applied once more, an orthographic
    // view that zooms by scaling picked and culled through a volume the zoom's factor too wide.
    return camera->getCullingProjectionMatrix();
}

void Camera::fitBounds(const float* direction, const double3& c, const double3& e, float fraction) {
    if (!(fraction > 0.0f)) {
        return;
    }
    mat4 M = getModelMatrix();
    const mat4 C = M;
    if (direction) {
        const double3 d = double3(normalize(float3(direction[0], direction[1], direction[2])));
        const double3 b = M[2].xyz;
        const double bb = dot(b, b) * dot(d, d);
        double theta = 0.0;
        if (bb >= 1e-4 && std::isfinite(bb)) {
            const double k = std::abs(bb - 1.0) <= 1e-4 ? bb : std::sqrt(bb);
            const double cs = dot(b, d) / k;
            if (std::abs(std::abs(cs) - 1.0) <= 1e-4) {
                theta = cs > 0.0 ? 0.0 : M_PI;
            } else {
                theta = std::acos(cs);
            }
        }
        if (theta != 0.0) {
            // Fully onto the direction; turning half round about a vanishing axis turns about the camera's up.
            double3 axis = cross(b, d);
            if (length(axis) < 1e-9) {
                axis = M[1].xyz;
            }
            const double3 p = M[3].xyz;
            M = mat4::translation(p) * mat4::rotation(theta, normalize(axis)) * mat4::translation(-p) * M;
        }
    }
    const mat4 P = getProjection();
    double wx, wy;
    if (P[3][3] <= 0.0) {
        wx = 2.0 / P[0][0];
        wy = 2.0 / P[1][1];
    } else {
        const double n = (P[3][2] + 1.0) / P[2][2];
        wx = 2.0 / (n * P[0][0]);
        wy = 2.0 / (n * P[1][1]);
    }
    const double rx = e.x * std::abs(C[0][0]) + e.y * std::abs(C[0][1]) + e.z * std::abs(C[0][2]);
    const double ry = e.x * std::abs(C[1][0]) + e.y * std::abs(C[1][1]) + e.z * std::abs(C[1][2]);
    const double dist = std::max(2.0 * rx / wx, 2.0 * ry / wy) / double(fraction);
    if (!std::isfinite(dist)) {
        return;
    }
    // Back from the centre along the (turned) backward axis: the box is then straight ahead.
    M[3].xyz = c + normalize(M[2].xyz) * dist;
    setModelMatrix(M);
}

void Camera::fitNode(const Node* node, float fraction) {
    if (!node) {
        return;
    }
    const Node::TransformRef ref = node->worldTransformRef();
    const mat4 W = ref.matrix ? mat4(*ref.matrix) : mat4();
    const Node::Bounds b = node->localBounds();
    const double3 local{b.center[0], b.center[1], b.center[2]};
    const double3 center = (W * double4(local, 1.0)).xyz;
    double3 half{0.0};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            half[i] += std::abs(W[j][i]) * b.halfExtent[j];
        }
    }
    fitBounds(nullptr, center, half, fraction);
}

void Camera::setScaling(double sx, double sy) {
    camera->setScaling(double2{sx, sy});
}

mat4 Camera::getInverseProjection() const {
    return filament::Camera::inverseProjection(getProjection());
}

bool Camera::isOrthographic() const {
    return getProjection()[3][3] > 0.0;
}

void Camera::applyModelMatrix() {
    mat4 relative = getModelMatrix();
    relative[3].xyz -= renderOrigin;
    camera->setModelMatrix(mat4f(relative));
}

double4 Camera::getScaling() const {
    return camera->getScaling();
}

void Camera::setRenderOrigin(const double3& origin) {
    renderOrigin = origin;
    applyModelMatrix();
}

} // namespace Tulm
