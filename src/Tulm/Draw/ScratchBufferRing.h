#pragma once

#include <math/vec3.h>

#include <vector>

namespace Tulm::Impl {

// Reusable scratch geometry: callers collect points here before drawing them in one call.
struct ScratchBuffer {
    std::vector<filament::math::float3> floats;
    std::vector<filament::math::double3> doubles;
};

// A process-wide ring of 16 scratch buffers. `next` hands out the following one, emptied with its capacity kept,
// so nested scopes get different buffers without allocating. Any thread may call; a buffer is only valid until
// the ring comes round to it again (16 later requests).
class ScratchBufferRing {
public:
    static constexpr unsigned SIZE = 16;
    static ScratchBuffer* next();
};

} // namespace Tulm::Impl
