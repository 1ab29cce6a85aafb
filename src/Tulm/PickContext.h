#pragma once

#include "Tulm/PickRay.h"

#include <cstdint>

namespace Tulm {

// What a pick hands to the nodes it tests: the aimed ray, the bits of the pointer event being picked for, and a
// byte a node sets when its hit is conclusive (the walk then stops testing further candidates).
struct PickContext {
    PickRecord record;
    uint32_t eventBits = 0;
    uint8_t conclusive = 0;
};

} // namespace Tulm
