/*
 * Keeps a scene tree as sibling lists threaded through the nodes, without owning any of them, and
 * derives world placement, screen rectangles and ray hits from it. setParent edits the lists
 * through unlink, and getWorldTransform walks the parent pointers on each call, so a moved
 * ancestor needs no notification. Box queries start at localBounds, which a derived node
 * overrides; worldBox feeds pick, while screenBounds projects the corners itself.
 */
#include "studio/document/NodeStandIn.h"

#include "studio/document/ScreenPick.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tulm::Studio::IntegrationUI {

NodeStandIn::~NodeStandIn() {
    unlink();
    for (NodeStandIn* child = firstChild; child;) {
        // The following sibling is read before the links are cleared, as clearing them would end
        // the walk.
        NodeStandIn* following = child->next;
        child->parent = nullptr;
        child->next = nullptr;
        child->previous = nullptr;
        child = following;
    }
}

void NodeStandIn::unlink() {
    if (!parent) {
        return;
    }
    if (previous) {
        previous->next = next;
    } else {
        parent->firstChild = next;
    }
    if (next) {
        next->previous = previous;
    }
    parent = nullptr;
    next = nullptr;
    previous = nullptr;
}

void NodeStandIn::setParent(NodeStandIn* newParent) {
    // A node cannot become its own ancestor: the walk up would never end.
    for (NodeStandIn* up = newParent; up; up = up->parent) {
        if (up == this) {
            return;
        }
    }
    // Runs after the ancestor check, so a refused call leaves the tree as it was. Setting the same
    // parent again moves the node to the front.
    unlink();
    if (!newParent) {
        return;
    }
    parent = newParent;
    next = newParent->firstChild;
    if (next) {
        next->previous = this;
    }
    newParent->firstChild = this;
}

void NodeStandIn::setTransform(const mat4& transform) {
    local = transform;
}

void NodeStandIn::setTransform(const mat4f& transform) {
    local = mat4(transform);
}

mat4 NodeStandIn::getWorldTransform() const {
    mat4 world = local;
    for (const NodeStandIn* up = parent; up; up = up->parent) {
        world = up->local * world;
    }
    return world;
}

mat4 NodeStandIn::boxMatrix(const mat4& transform) const {
    const Box box = localBounds();
    if (box.isEmpty()) {
        mat4 zero(0.0);
        zero[3][3] = 1.0;
        return zero;
    }
    // Keeps a flat box from collapsing an axis to zero, with the sign retained: 0 becomes 0.01 and
    // -0.004 becomes -0.01.
    auto atLeast = [](double h) { return std::abs(h) < 0.01 ? std::copysign(0.01, h) : h; };
    mat4 unit(1.0);
    unit[0][0] = atLeast(box.halfExtent.x);
    unit[1][1] = atLeast(box.halfExtent.y);
    unit[2][2] = atLeast(box.halfExtent.z);
    unit[3] = double4(box.center, 1.0);
    return transform * unit;
}

ScreenRect NodeStandIn::screenBounds(const mat4& viewProjection, const Box* given) const {
    const Box box = given ? *given : localBounds();
    if (box.isEmpty()) {
        return {};
    }
    const mat4 toClip = viewProjection * getWorldTransform();
    double minX = std::numeric_limits<double>::max();
    double minY = minX;
    double minZ = minX;
    double maxX = std::numeric_limits<double>::lowest();
    double maxY = maxX;
    // Bits 0, 1 and 2 choose the side on x, y and z: corner 5 is +x, -y, +z.
    for (int corner = 0; corner < 8; ++corner) {
        const double3 p = box.center + double3((corner & 1) ? box.halfExtent.x : -box.halfExtent.x,
                                               (corner & 2) ? box.halfExtent.y : -box.halfExtent.y,
                                               (corner & 4) ? box.halfExtent.z : -box.halfExtent.z);
        const double4 q = transformPoint(toClip, p);
        const double3 ndc = q.xyz / q.w;
        minX = std::min(minX, ndc.x);
        minY = std::min(minY, ndc.y);
        minZ = std::min(minZ, ndc.z);
        maxX = std::max(maxX, ndc.x);
        maxY = std::max(maxY, ndc.y);
    }
    return {minX, minY, maxX - minX, maxY - minY, minZ};
}

bool NodeStandIn::pick(NodeVisit& visit, const PickRay& ray, double* distance) {
    mat4 box = worldBox();
    // The ray's near point is relative to its origin, so the box is shifted to match.
    box[3] = double4(box[3].xyz - ray.origin, box[3].w);
    return intersectRayBox(ray.nearPoint, ray.direction, box, distance);
}

void NodeStandIn::setVisibilityCategory(uint8_t category) {
    // Replaces the top byte only: category 5 on a full mask gives 0x05FFFFFF.
    visibilityMask = (visibilityMask & 0x00FFFFFFu) | (uint32_t(category) << 24);
}

} // namespace Tulm::Studio::IntegrationUI
