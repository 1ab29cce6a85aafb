#pragma once

#include "Tulm/Scene/Node.h"
#include "studio/document/DocumentMath.h"

#include <cstdint>
#include <memory>

namespace Tulm::Studio::IntegrationUI {

class ItemNodable;

// The scene node of a document object (group, stage, layer, asset-backed item, annotation). It carries the
// object's transform in the scene graph and hands the visitor's per-visit call, bounds queries and picks to its
// object, applying the editor's "layer.lock" and "stage.lock" to picks. The object owns its node and destroys it
// first, through the engine context; the node never outlives it. Main thread only.
class ItemNode : public Tulm::Node {
public:
    // In `interactableFlags`, while the object is removed.
    static constexpr uint32_t REMOVED_MARK = 1u << 24;

    // Hands the node back to its context, which deletes it.
    struct Destroy {
        void operator()(ItemNode* node) const { node->destroy(); }
    };
    using Pointer = std::unique_ptr<ItemNode, Destroy>;

    // A node in the object's project context, not attached anywhere; the tree operations attach it. Null when the
    // object has no project context.
    static Pointer create(ItemNodable* object);

    ItemNode(Tulm::Context* context, ItemNodable* object);

    void accept(Tulm::SceneVisitor& visitor, float seconds) override;
    Bounds localBounds() const override;
    ScreenRect screenBounds(const mat4& viewProjection, const mat4* box) const override;
    // Refused by the lock flags for objects outside the current layer or stage; a claiming node hits at once and
    // stops the pick.
    bool pick(Tulm::PickQuery& query, const mat4* box, float* distance) override;

    // The node's local box in the document's form.
    Box localBox() const;
    // The node's box placed by its world transform.
    mat4 worldBox() const { return boundsMatrix(getWorldTransform()); }

    uint8_t visibilityCategory() const { return static_cast<uint8_t>(visibilityMask >> 24); }
    void setVisibilityCategory(uint8_t category);

    ItemNodable* const item;
    // Set by street views, whose own node does the fine picking.
    bool claimsPick = false;
    // The interactable flag word; the engine's plain node has none.
    uint32_t interactableFlags = 0;
};

} // namespace Tulm::Studio::IntegrationUI
