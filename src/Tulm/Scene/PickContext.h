#pragma once

#include "Tulm/Scene/PickRay.h"

#include <math/vec2.h>

namespace Tulm {

class Screen;

// One aimed pick: the screen it was aimed in, the position in normalised device coordinates and the ray through
// it (`PickVisitor::aim` fills all three). Pick functions and interaction hooks read the ray from here.
struct PickContext {
    const PickRay& ray() const { return record.ray(); }

    const Screen* screen = nullptr;
    filament::math::float2 ndc{0.0f};
    PickRecord record;
};

} // namespace Tulm
