#pragma once

#include <math/mat4.h>

namespace Tulm::Studio::IntegrationUI {

// An item's 4-by-4 transform as editable parts and back, for the transform panels and the label templates.
// `euler` (degrees about x, y and z) is derived from `rotation` for display; `toMatrix` reads only translation,
// rotation and scale. The shear and the perspective of a matrix are dropped.
struct TransformParts {
    double translation[3] = {0.0, 0.0, 0.0};
    double rotation[4] = {0.0, 0.0, 0.0, 1.0}; // quaternion x, y, z, w
    double euler[3] = {0.0, 0.0, 0.0};
    double scale[3] = {1.0, 1.0, 1.0};

    // Fills every part from `matrix`; a matrix without a usable bottom-right element or with a singular upper
    // part leaves the parts as they were.
    static void fromMatrix(TransformParts& parts, const filament::math::mat4& matrix);
    // Translation x rotation x scale. Scale components below 1e-6 in magnitude become 1e-6 in `parts` first, so
    // the matrix stays invertible.
    static filament::math::mat4 toMatrix(TransformParts& parts);
    // `rotation` from `euler` (about x, then y, then z, fixed axes), for editors that edit the angles.
    void updateQuaternion();
};

} // namespace Tulm::Studio::IntegrationUI
