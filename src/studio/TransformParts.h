#pragma once

#include "studio/document/DocumentMath.h"

namespace Tulm::Studio::IntegrationUI {

// The editable form of a transform: translation, rotation as a quaternion (x, y, z, w) and as Euler angles in
// degrees (x, then y, then z about the fixed axes), and scale. The editors edit the angles and compose the
// matrix again through the quaternion.
struct TransformParts {
    double translation[3] = {0, 0, 0};
    double quaternion[4] = {0, 0, 0, 1};
    double angles[3] = {0, 0, 0};
    double scale[3] = {1, 1, 1};

    // Translation, rotation and scale of an affine matrix (a mirrored one takes a negative x scale); the angles
    // from the quaternion.
    static TransformParts fromMatrix(const mat4& matrix);
    // Translation * rotation * scale, a scale component below 1e-6 in magnitude taken as 1e-6 so that the
    // matrix stays invertible.
    static mat4 toMatrix(const TransformParts& parts);
    // The quaternion from the angles.
    void updateQuaternion();
};

} // namespace Tulm::Studio::IntegrationUI
