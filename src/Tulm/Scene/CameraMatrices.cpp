/*
 * Inverts a rigid camera pose by transposing its rotation R and moving the position to -R^T t; a
 * model with scale would not be inverted.
 */
#include "Tulm/Scene/CameraMatrices.h"

namespace Tulm {

using namespace filament::math;

mat4 viewFromModel(const mat4& model) {
    mat4 view;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            view[c][r] = model[r][c];
        }
    }
    const double3 t = model[3].xyz;
    for (int r = 0; r < 3; ++r) {
        view[3][r] = -(model[r][0] * t.x + model[r][1] * t.y + model[r][2] * t.z);
    }
    return view;
}

} // namespace Tulm
