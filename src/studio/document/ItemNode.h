#pragma once

#include "studio/document/NodeStandIn.h"

#include <memory>

namespace Tulm::Studio::IntegrationUI {

class ItemNodable;

// The scene node of a document object (group, stage, layer, asset-backed item, annotation). It carries the
// object's transform in the scene graph and hands the visitor's per-visit call, bounds queries and picks to its
// object, applying the editor's "layer.lock" and "stage.lock" to picks. The object owns its node and destroys it
// first; the node never outlives it. Main thread only.
class ItemNode : public NodeStandIn {
public:
    // A node for the object, not attached anywhere; the tree operations attach it.
    static std::unique_ptr<ItemNode> create(ItemNodable* object);

    explicit ItemNode(ItemNodable* object);

    void accept(NodeVisit& visit, float seconds) override;
    Box localBounds() const override;
    ScreenRect screenBounds(const mat4& viewProjection, const Box* box) const override;
    // Refused by the lock flags for objects outside the current layer or stage; a claiming node hits at once and
    // stops the pick.
    bool pick(NodeVisit& visit, const PickRay& ray, double* distance) override;

    ItemNodable* const item;
    // Set by street views, whose own node does the fine picking.
    bool claimsPick = false;
};

} // namespace Tulm::Studio::IntegrationUI
