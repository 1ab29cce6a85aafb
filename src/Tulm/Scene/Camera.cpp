#include "Tulm/Scene/Camera.h"

#include "Tulm/Core/Context.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <utils/EntityManager.h>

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
    const double4 s = camera->getScaling();
    const double2 shift = camera->getShift();
    mat4 scaling;
    scaling[0][0] = s.x;
    scaling[1][1] = s.y;
    scaling[3][0] = shift.x;
    scaling[3][1] = shift.y;
    Camera::setCustomProjection(scaling * camera->getCullingProjectionMatrix(), camera->getNear(),
                                camera->getCullingFar());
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
    const double4 s = camera->getScaling();
    const double2 shift = camera->getShift();
    mat4 scaling;
    scaling[0][0] = s.x;
    scaling[1][1] = s.y;
    scaling[3][0] = shift.x;
    scaling[3][1] = shift.y;
    return scaling * camera->getCullingProjectionMatrix();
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
