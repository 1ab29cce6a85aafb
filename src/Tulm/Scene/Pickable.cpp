/*
 * Default picking for a node: a ray test against its box, and an event handler that takes nothing.
 */
#include "Tulm/Scene/Pickable.h"

#include "Tulm/Scene/IntersectRayOBB.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickVisitor.h"

namespace Tulm {

// Redirected picks arrive without a box, so a redirect target must override this to be hit.
bool Pickable::pick(PickQuery& query, const filament::math::mat4* box, float* distance) {
    if (!box || !query.context) {
        return false;
    }
    const PickRay& ray = query.context->ray();
    return Impl::intersectRayOBB(*box, ray.relativeNear, ray.relativeDirection, distance, &ray.cameraPosition);
}

bool Pickable::handleEvent(uint32_t, PickContext&) {
    return false;
}

} // namespace Tulm
