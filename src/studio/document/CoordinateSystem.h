#pragma once

#include "studio/document/DocumentMath.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// The axis convention of a point-cloud or street-view file, three bits: bit 0 the up axis points down, bit 1 Z is
// up (else Y), bit 2 right-handed (else left-handed). The scene's own convention is 4.
struct CoordinateSystem {
    enum : int32_t {
        LeftHandedYUp = 0,
        LeftHandedYDown = 1,
        LeftHandedZUp = 2,
        LeftHandedZDown = 3,
        RightHandedYUp = 4,
        RightHandedYDown = 5,
        RightHandedZUp = 6,
        RightHandedZDown = 7,
    };
    static constexpr uint32_t UpIsDown = 0x1;
    static constexpr uint32_t ZUp = 0x2;
    static constexpr uint32_t RightHanded = 0x4;

    // The name the property panel shows; "" outside 0..7.
    static const char* name(int32_t system);
};

// The matrix that turns coordinates of the source convention into the target's.
mat4 coordinateSystemTransform(int32_t source, int32_t target);
// A box (centre, half extents) through a matrix: the centre is moved by it, the half extents by the absolute
// values of its 3x3 part.
Box transformBox(const Box& box, const mat4& matrix);

} // namespace Tulm::Studio::IntegrationUI
