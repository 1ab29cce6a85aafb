#pragma once

#include "studio/document/ItemNodable.h"
#include "studio/document/Reference.h"

namespace Tulm::Studio::IntegrationUI {

// A nodable item that shows an asset's file (model, point cloud, image, street view, vector map). It refers to
// the asset weakly, so that many items share one loaded file and notice when it changes or goes. Main thread only.
class ItemAssetable : public ItemNodable {
public:
    const std::type_info& typeInfo() const override { return typeid(ItemAssetable); }
    const char* typeName() const override { return "ItemAssetable"; }
    const char* typeLabel() const override { return "ItemAssetable"; }
    const ItemAssetable* asItemAssetable() const override { return this; }
    ItemAssetable* asItemAssetable() override { return this; }
    bool isItemAssetable() const override { return true; }

    // Not present, or the asset is gone, removed, missing on disk or failed to load.
    bool isBroken() const override;
    bool canFocus() const override { return !isBroken(); }

    // The asset while it is alive, else null.
    Asset* liveAsset() const;

    Reference asset;

protected:
    // The item node's flag bits for taking part in picking and input.
    static constexpr uint64_t InteractiveNodeFlags = 0xa0000;

    // Makes the item node when there is none and lets it take part in picking and input.
    void createInteractiveNode();
    // The asset when its record is live, it is alive and, after refreshing its state, usable; else null.
    Asset* usableAsset();
    // While the record is live and the asset alive: hangs `content` below `parent` when the asset is present and
    // takes it out of the tree otherwise.
    void attachWhilePresent(Tulm::Node* content, Tulm::Node* parent);
    // The project's engine context, or null.
    Tulm::Context* engineContext() const;
    // A content node's local bounds; the zero box without a node.
    static Box boundsOf(const Tulm::Node* content);
};

} // namespace Tulm::Studio::IntegrationUI
