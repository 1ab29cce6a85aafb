/*
 * Default pick behaviour: the record's relative ray is tested against an oriented box, a null box
 * counts as a miss, and `handleEvent` answers false.
 */
#include "Tulm/Pickable.h"

#include "Tulm/IntersectRayOBB.h"
#include "Tulm/PickContext.h"

namespace Tulm {

bool Pickable::pick(PickContext& context, const filament::math::mat4* box, float* distance) {
    if (!box) {
        return false;
    }
    const PickRay& ray = context.record.ray();
    return Impl::intersectRayOBB(*box, ray.relativeNear, ray.relativeDirection, distance, &ray.cameraPosition);
}

bool Pickable::handleEvent(uint32_t, PickContext&) {
    return false;
}

} // namespace Tulm
