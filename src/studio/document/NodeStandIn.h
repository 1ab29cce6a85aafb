#pragma once

#include "studio/document/DocumentMath.h"
#include "studio/document/PickRay.h"

#include <cstdint>

namespace Tulm {
class SceneVisitor;
}

namespace Tulm::Studio::IntegrationUI {

// What a scene visit carries that a node reads and sets: the visitor handed on to the objects' overlays, the
// skip-children flag (the visitor does not descend below this node) and the stop flag (a pick ends here).
struct NodeVisit {
    Tulm::SceneVisitor* visitor = nullptr;
    bool skipChildren = false;
    bool stop = false;
};

// The part of a scene-graph node that the document relies on: a parent with an ordered child list, a double
// local transform and the world transform through the parents, the engine flag word, the interactable flag word
// and the 32-bit visibility mask. The document's item nodes are built on it so that the document can be made,
// updated and picked without a renderer; the engine's node takes its place once the scene graph carries these
// operations, with the same names. Main thread only.
class NodeStandIn {
public:
    static constexpr uint64_t UPDATED = 0x2;   // had its per-frame update in this frame
    static constexpr uint64_t ITEM_NODE = 0x8; // set by the document's item nodes
    static constexpr uint64_t ACTIVITY_CHANGED = 0x20;
    static constexpr uint64_t ACTIVE = 0x40;           // drawn and picked
    static constexpr uint32_t REMOVED_MARK = 1u << 24; // in the interactable word, while the object is removed

    NodeStandIn() = default;
    // Leaves its parent; its children are left without a parent.
    virtual ~NodeStandIn();

    NodeStandIn(const NodeStandIn&) = delete;
    NodeStandIn& operator=(const NodeStandIn&) = delete;

    // Moves the node under a new parent (null: none) as that parent's first child.
    void setParent(NodeStandIn* parent);
    NodeStandIn* getParent() const { return parent; }
    NodeStandIn* getFirstChild() const { return firstChild; }
    NodeStandIn* getNextSibling() const { return next; }

    void setTransform(const mat4& local);
    void setTransform(const mat4f& local);
    const mat4& getTransform() const { return local; }
    mat4 getWorldTransform() const;

    // Clears the "updated in this frame" bit.
    virtual void endFrame() { flags &= ~UPDATED; }
    virtual void accept(NodeVisit& visit, float seconds) {}
    // The node's box in its own space; the zero box when it has none.
    virtual Box localBounds() const { return {}; }
    // The transform times the matrix mapping the cube -1..1 onto the local box (half extents raised to at least
    // 0.01); the zero matrix with a last element of 1 when the box is empty.
    mat4 boxMatrix(const mat4& transform) const;
    mat4 worldBox() const { return boxMatrix(getWorldTransform()); }
    // The eight corners of the local box (or of `box`), through the world transform and the view-projection, as
    // a rectangle in normalized device coordinates; all zero without bounds.
    virtual ScreenRect screenBounds(const mat4& viewProjection, const Box* box) const;
    // The ray against the node's world box; the distance is written on a hit.
    virtual bool pick(NodeVisit& visit, const PickRay& ray, double* distance);

    bool isActive() const { return (flags & ACTIVE) != 0; }
    uint8_t visibilityCategory() const { return static_cast<uint8_t>(visibilityMask >> 24); }
    void setVisibilityCategory(uint8_t category);

    uint64_t flags = ACTIVE;
    uint32_t interactableFlags = 0;
    uint32_t visibilityMask = 0xFFFFFFFFu; // bits 0-15 views, 16-23 second selector, 24-31 category

private:
    void unlink();

    mat4 local;
    NodeStandIn* parent = nullptr;
    NodeStandIn* firstChild = nullptr;
    NodeStandIn* next = nullptr;
    NodeStandIn* previous = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
