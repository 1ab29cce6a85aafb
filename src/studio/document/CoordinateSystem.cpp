/*
 * Builds the change between two axis conventions from the bits in which they differ, and carries
 * boxes through a matrix.
 */
#include "studio/document/CoordinateSystem.h"

#include <cmath>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Quarter and half turns about x, built exactly (no 6e-17 residues from the trigonometry).
mat4 rotationX(int quarterTurns) {
    // Brings negative turns into 0 to 3: -1 becomes 3, whose cosine is 0 and sine -1.
    const int q = ((quarterTurns % 4) + 4) % 4;
    const double c[4] = {1.0, 0.0, -1.0, 0.0};
    const double s[4] = {0.0, 1.0, 0.0, -1.0};
    mat4 m;
    m[1][1] = c[q];
    m[1][2] = s[q];
    m[2][1] = -s[q];
    m[2][2] = c[q];
    return m;
}

} // namespace

const char* CoordinateSystem::name(int32_t system) {
    static constexpr const char* names[] = {
        "Left-handed, Y-Up (Unity)",
        "Left-handed, Y-Down",
        "Left-handed, Z-Up (Unreal)",
        "Left-handed, Z-Down",
        "Right-handed, Y-Up (Tulm/Maya)",
        "Right-handed, Y-Down (OpenCV)",
        "Right-handed, Z Up (3DS Max/blender)",
        "Right-handed, Z Down",
    };
    return system >= 0 && system < 8 ? names[system] : "";
}

mat4 coordinateSystemTransform(int32_t a, int32_t b) {
    // Starts as the identity, and each step is multiplied on from the left, so it acts after those
    // before it. From 2 to 4, the mirror and the turn by -1 take (x, y, z) to (-x, z, -y).
    mat4 m;
    if ((a ^ b) & CoordinateSystem::RightHanded) {
        mat4 mirror;
        mirror[0][0] = -1.0;
        m = mirror * m;
    }
    const bool aZ = (a & CoordinateSystem::ZUp) != 0;
    const bool bZ = (b & CoordinateSystem::ZUp) != 0;
    if (aZ && !bZ) {
        m = rotationX(-1) * m;
    } else if (bZ && !aZ) {
        m = rotationX(1) * m;
    }
    if ((a ^ b) & CoordinateSystem::UpIsDown) {
        m = rotationX(2) * m;
    }
    return m;
}

Box transformBox(const Box& box, const mat4& m) {
    Box out;
    for (int r = 0; r < 3; ++r) {
        // The centre starts at the translation, which the extents leave out. A quarter turn about
        // x makes half extents (1, 2, 3) into (1, 3, 2), not negative ones.
        double c = m[3][r];
        double h = 0.0;
        for (int k = 0; k < 3; ++k) {
            c += m[k][r] * box.center[k];
            h += std::abs(m[k][r]) * box.halfExtent[k];
        }
        out.center[r] = c;
        out.halfExtent[r] = h;
    }
    return out;
}

} // namespace Tulm::Studio::IntegrationUI
