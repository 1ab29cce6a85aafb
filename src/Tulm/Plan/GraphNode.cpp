/*
 * Implements a plan object that consists of a single point. Screen tests project it to pixels
 * first, the pick through the ray record's floats and the rectangle test through the caller's
 * matrix. Moves leave the anchor alone, so a later `refresh` puts the node back wherever its
 * anchor resolves to.
 */
#include "Tulm/Plan/GraphNode.h"

#include "Tulm/Plan/detail/Projection.h"

namespace Tulm::Plan {

using filament::math::double3;
using filament::math::mat4;

void GraphNode::assign(const Object& source) {
    if (const GraphNode* node = source.asGraphNode()) {
        center = node->center;
        halfExtents = node->halfExtents;
        point = node->point;
    }
}

void GraphNode::transform(const mat4& matrix) {
    point = detail::through(matrix, point);
}

void GraphNode::forEachVertex(const VertexFunction& function) {
    int index = 0;
    function(point, index);
}

bool GraphNode::setElevation(double value) {
    if (value == elevation) {
        return false;
    }
    elevation = value;
    point.y = value;
    return true;
}

int GraphNode::pickVertex(const PickContext* pick, double3* out, int, int, double radius) const {
    if (!pick) {
        return -1;
    }
    const PickRayF& ray = pick->record.rayF;
    const filament::math::float2 p = detail::pixelsF(ray, point);
    const float dx = p.x - ray.x, dy = p.y - ray.y;
    const float r = ray.pixelScale * float(radius);
    // With pixelScale 2 and radius 8, r is 16: offsets 10 and 12 hit (244 < 256), 12 and 12 miss
    // (288). The negated test also turns NaN into a miss.
    if (!(dx * dx + dy * dy < r * r)) {
        return -1;
    }
    if (out) {
        *out = point;
    }
    return 0;
}

int GraphNode::pick(const PickContext* pick, double3*, int first, int end, double radius) const {
    return pickVertex(pick, nullptr, first, end, radius);
}

bool GraphNode::isVisible(const Impl::Frustum& frustum) const {
    return pointVisible(frustum, point);
}

bool GraphNode::intersectsRect(const double3& c0, const double3& c1, const mat4& toPixels) const {
    constexpr double margin = 8.0;
    const double3 p = detail::through(toPixels, point);
    // For c0.x = 100 a projected x of 93 is inside and 92 is not.
    return c0.x - margin < p.x && p.x < c1.x + margin && c0.y - margin < p.y && p.y < c1.y + margin;
}

void GraphNode::clear() {
    center = double3(0.0);
    halfExtents = double3(0.0);
    point = double3(0.0);
    anchor.clear();
    flags &= KIND_MASK;
}

} // namespace Tulm::Plan
