/*
 * Routes an item's transforms, visibility, bounds and picks to the scene node it owns. Calls run
 * both ways: the node's virtual bounds and pick functions come back to the item, which then uses
 * the engine's base versions. Until createNode has made a node, edits do nothing and transform
 * queries give the default matrix.
 */
#include "studio/document/ItemNodable.h"

#include "studio/document/ItemNode.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

ItemNodable::ItemNodable() = default;

// The node goes first: it must not outlive the object it points back to.
ItemNodable::~ItemNodable() {
    node.reset();
}

void ItemNodable::createNode() {
    if (!node) {
        node = ItemNode::create(this);
    }
}

bool ItemNodable::setRemoved(bool removed) {
    // When the base reports no change, the node's mark is left alone too.
    if (!Item::setRemoved(removed)) {
        return false;
    }
    if (node) {
        if (removed) {
            node->interactableFlags |= ItemNode::REMOVED_MARK;
        } else {
            node->interactableFlags &= ~ItemNode::REMOVED_MARK;
        }
    }
    return true;
}

float3 ItemNodable::getPosition() const {
    // Column 3 of the matrix holds the translation.
    return getWorldTransformF()[3].xyz;
}

double3 ItemNodable::getPositionAccurate() const {
    return getWorldTransform()[3].xyz;
}

float3 ItemNodable::getCenter() const {
    if (!node) {
        return getPosition();
    }
    // The box centre enters as a point, with w = 1, so the translation applies to it. With a pure
    // translation of (10, 0, 0), a local centre of (1, 2, 3) becomes (11, 2, 3).
    const float4 c = getWorldTransformF() * float4(float3(node->localBox().center), 1.0f);
    return c.xyz / c.w;
}

double3 ItemNodable::getCenterAccurate() const {
    if (!node) {
        return getPositionAccurate();
    }
    const double4 c = getWorldTransform() * double4(node->localBox().center, 1.0);
    return c.xyz / c.w;
}

bool ItemNodable::isOnScreen(const ScreenView& view) const {
    if (!node) {
        return Item::isOnScreen(view);
    }
    constexpr double Tolerance = 0.0001;
    // This virtual call comes back to the item's own screenBounds, so a kind that overrides it
    // also decides what counts as on screen.
    const Tulm::Node::ScreenRect r = node->screenBounds(view.viewProjection, nullptr);
    if (r.width < Tolerance || r.height < Tolerance) {
        return false;
    }
    // The view spans -1 to 1 on both axes. A rectangle at x = 0.9 with width 0.4 passes on x,
    // since 0.9 <= 1.0; one that starts at x = 1.2 fails, since 1.2 > 1.0001.
    return std::max(r.x, -1.0) <= std::min(r.x + r.width, 1.0) + Tolerance &&
           std::max(r.y, -1.0) <= std::min(r.y + r.height, 1.0) + Tolerance;
}

bool ItemNodable::isInsideRect(const mat4f& viewProjection, const SelectionRect& rect) const {
    return isInsideRect(mat4(viewProjection), rect);
}

bool ItemNodable::isInsideRect(const mat4& viewProjection, const SelectionRect& rect) const {
    if (!node) {
        return false;
    }
    const Tulm::Node::ScreenRect r = node->screenBounds(viewProjection, nullptr);
    // Width and height play no part. Against a selection from 0 to 1, a box reaching from -0.2 to
    // 0.5 is outside, because its corner is.
    return rect.minX < r.x && r.x < rect.maxX && rect.minY < r.y && r.y < rect.maxY;
}

void ItemNodable::setTransform(const mat4f& transform) {
    if (node) {
        node->setTransform(transform);
    }
}

void ItemNodable::setTransform(const mat4& transform) {
    if (node) {
        node->setTransform(transform);
    }
}

void ItemNodable::transformPositions(const PositionFunction& function) {
    // The item counts as a single vertex, so the function runs once, with index 0.
    setPosition(function(getPositionAccurate(), 0));
}

mat4f ItemNodable::getTransformF() const {
    return node ? mat4f(node->getTransform()) : mat4f();
}

mat4 ItemNodable::getTransform() const {
    return node ? node->getTransform() : mat4();
}

mat4f ItemNodable::getWorldTransformF() const {
    return node ? mat4f(node->getWorldTransform()) : mat4f();
}

mat4 ItemNodable::getWorldTransform() const {
    return node ? node->getWorldTransform() : mat4();
}

void ItemNodable::translate(const float3& delta) {
    mat4f m = getTransformF();
    m[3] = float4(m[3].xyz + delta, m[3].w);
    setTransform(m);
}

// Stays in double throughout, which keeps small moves at large coordinates: near 5,000,000
// neighbouring floats are 0.5 apart, so a step of 0.1 would vanish in the float overload.
// Rotation, scale and w are kept.
void ItemNodable::translate(const double3& delta) {
    mat4 m = getTransform();
    m[3] = double4(m[3].xyz + delta, m[3].w);
    setTransform(m);
}

void ItemNodable::setPosition(const float3& position) {
    mat4f m = getTransformF();
    m[3] = float4(position, m[3].w);
    setTransform(m);
}

void ItemNodable::setPosition(const double3& position) {
    mat4 m = getTransform();
    m[3] = double4(position, m[3].w);
    setTransform(m);
}

bool ItemNodable::isNodeVisible() const {
    return node && node->isActive();
}

bool ItemNodable::setNodeVisible(bool visible) {
    // False means that nothing changed, either for want of a node or because it was already in
    // that state.
    if (!node || visible == node->isActive()) {
        return false;
    }
    node->setActive(visible);
    return true;
}

Tulm::Node::ScreenRect ItemNodable::screenBounds(const mat4& viewProjection, const mat4* box) const {
    // The qualified name calls the engine's version directly. A plain virtual call would land in
    // ItemNode::screenBounds, which calls this method again, without end.
    return node ? node->Tulm::Node::screenBounds(viewProjection, box) : Tulm::Node::ScreenRect{0, 0, 0, 0, 0};
}

bool ItemNodable::pick(Tulm::PickQuery& query, const mat4* box, float* distance) {
    // The engine's box test lets a ray through a zero box hit; a node without bounds has nothing to hit.
    if (!node || node->localBox().isEmpty()) {
        return false;
    }
    // Qualified for the same reason as in screenBounds: ItemNode::pick calls this method.
    return node->Tulm::Node::pick(query, box, distance);
}

} // namespace Tulm::Studio::IntegrationUI
