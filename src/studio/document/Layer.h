#pragma once

#include "studio/document/ItemNodable.h"
#include "studio/document/ItemType.h"

#include <vector>

namespace Tulm::Studio::IntegrationUI {

// The questions a layer passes on to the editor's expansions for types the core tables do not cover. The
// application shell points them at the expansion registry; unset, every answer is false.
struct LayerExpansionHooks {
    bool (*acceptsItemType)(int32_t itemType, const Layer* layer) = nullptr;
    bool (*acceptsAssetType)(int32_t assetType, const Layer* layer) = nullptr;
    // Sets up the node of a layer whose type is the expansion's.
    bool (*setLayerType)(Layer* layer) = nullptr;
};

// An ordered list of items of the kinds its layer type admits, in a stage. The project owns the items; the list
// only points at them. Main thread only.
class Layer : public ItemNodable {
public:
    static constexpr uint32_t ItemsChanged = 0x10; // pending: an item was added, removed, moved or merged
    static constexpr uint32_t HintChanged = 0x40;

    Layer();

    const std::type_info& typeInfo() const override { return typeid(Layer); }
    const char* typeName() const override { return "Layer"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "Layer"; }
    const Layer* asLayer() const override { return this; }
    Layer* asLayer() override { return this; }
    bool isLayer() const override { return true; }

    // Own mark, else the stage's own mark; true without a stage.
    bool isRemoved() const override;
    // Visible itself and its stage visible in the hierarchy; false without a stage.
    bool isVisibleInHierarchy() const override;
    void initialize() override;
    void update() override;
    // Samples about eight items (every n / 8-th), so that large layers stay cheap to focus.
    bool canFocus() const override;
    float3 getCenter() const override;
    double3 getCenterAccurate() const override;

    // Also gives the node the type's visibility category (the expansion's for its own types).
    void setLayerType(int32_t type);
    void setHint(int32_t value);

    static bool Accepts(const Layer* layer, int32_t itemType);
    static bool AcceptsAssetType(const Layer* layer, int32_t assetType);

    static void setExpansionHooks(const LayerExpansionHooks& hooks);
    static const LayerExpansionHooks& expansionHooks();

    int32_t layerType = LayerType::General;
    std::vector<Item*> items; // not owned
    float3 color{0.0f};
    int32_t usage = 0; // bit 0 semantic area, bit 1 the stage's map-object layer
    int32_t hint = LayerHint::None;
    Stage* stage = nullptr;

private:
    // Calls f with each sampled item index.
    template <typename F> void forSampled(F&& f) const;
};

} // namespace Tulm::Studio::IntegrationUI
