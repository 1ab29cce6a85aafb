/*
 * Keeps a layer's node, item numbering and type in step, and decides which items and assets a
 * layer takes. Setters store a value, then either pass it to the node or raise a pending bit;
 * update() turns the ItemsChanged bit into fresh order numbers. Questions about types beyond the
 * built-in ones go to one process-wide table of function pointers, each tested before it is
 * called. Focus and centre are worked out from a sample of the items.
 */
#include "studio/document/Layer.h"

#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemNode.h"
#include "studio/document/Stage.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

// Local to the function, so the table is built on first use whatever the order of static
// initialisers; its pointers start out null.
LayerExpansionHooks& hooks() {
    static LayerExpansionHooks table;
    return table;
}

} // namespace

Layer::Layer() {
    itemType = ItemType::Layer;
}

TypeFactoryBase* Layer::typeFactory() const {
    return &LayerTypeFactory::instance();
}

void Layer::setExpansionHooks(const LayerExpansionHooks& table) {
    hooks() = table;
}

const LayerExpansionHooks& Layer::expansionHooks() {
    return hooks();
}

bool Layer::isRemoved() const {
    if (state & Removed) {
        return true;
    }
    return !stage || (stage->state & Removed);
}

bool Layer::isVisibleInHierarchy() const {
    return isVisible() && stage && stage->isVisibleInHierarchy();
}

void Layer::initialize() {
    // A second call does nothing. On the first, the type may have been set while there was no node
    // to receive it, so it is applied again below.
    if (node) {
        return;
    }
    createNode();
    setLayerType(layerType);
}

void Layer::update() {
    if (pendingFlags & ItemsChanged) {
        pendingFlags &= ~ItemsChanged;
        touch();
        // The number is the list index, so one move can shift many items and the whole list is
        // renumbered.
        for (size_t i = 0; i < items.size(); ++i) {
            items[i]->orderNumber = static_cast<int32_t>(i);
        }
    }
}

void Layer::setLayerType(int32_t type) {
    layerType = type;
    // Without a node the type is only remembered; initialize() calls this again once there is one.
    if (!node) {
        return;
    }
    if (type > LayerType::Labeling) {
        if (hooks().setLayerType) {
            hooks().setLayerType(this);
        }
    } else if (type >= 0) {
        // One bit for each built-in type: type 3 gives 1 << 3 = 8. A negative type leaves the
        // node's category alone.
        node->setVisibilityCategory(static_cast<uint8_t>(1u << type));
    }
}

void Layer::setHint(int32_t value) {
    if (value != hint) {
        hint = value;
        pendingFlags |= HintChanged;
    }
}

template <typename F> void Layer::forSampled(F&& f) const {
    const size_t n = items.size();
    // The division rounds down, so from 8 items on between 8 and 15 are sampled: 100 items give
    // step 12 and the indices 0, 12, ... 96, nine in all. Below 8 the step must be 1, as 0 would
    // never end the loop.
    const size_t step = n >= 8 ? n / 8 : 1;
    for (size_t i = 0; i < n; i += step) {
        if (!f(i)) {
            return;
        }
    }
}

bool Layer::canFocus() const {
    bool found = false;
    forSampled([&](size_t i) {
        found = items[i]->canFocus();
        return !found;
    });
    return found;
}

float3 Layer::getCenter() const {
    return float3(getCenterAccurate());
}

double3 Layer::getCenterAccurate() const {
    double3 mean(0.0);
    double k = 0.0;
    forSampled([&](size_t i) {
        // Takes the same samples as canFocus(), so a true answer there means at least one item
        // counts here. With none, the mean stays at the origin.
        if (items[i]->canFocus()) {
            // Running mean over the items counted so far: the second item (k = 1) weighs 1/2
            // against 1/2, the third (k = 2) 1/3 against 2/3.
            mean = mean * (k / (k + 1.0)) + items[i]->getCenterAccurate() / (k + 1.0);
            k += 1.0;
        }
        return true;
    });
    return mean;
}

bool Layer::Accepts(const Layer* layer, int32_t itemType) {
    // Tested before the General case, so even a General layer refuses types below Model.
    if (itemType < ItemType::Model || !layer) {
        return false;
    }
    if (layer->layerType == LayerType::General) {
        return true;
    }
    if (itemType <= ItemType::Annotation) {
        // Indexed by the item type's value, so the entries must keep the order of ItemType.
        static constexpr int32_t holder[] = {-1,
                                             -1,
                                             LayerType::Object,
                                             LayerType::Reference,
                                             LayerType::Reference,
                                             LayerType::Shape,
                                             LayerType::Symbol,
                                             LayerType::Route,
                                             LayerType::Route,
                                             LayerType::Arrow,
                                             LayerType::Reference,
                                             LayerType::Labeling};
        return layer->layerType == holder[itemType];
    }
    return hooks().acceptsItemType && hooks().acceptsItemType(itemType, layer);
}

bool Layer::AcceptsAssetType(const Layer* layer, int32_t assetType) {
    if (assetType == 0 || !layer) {
        return false;
    }
    if (layer->layerType == LayerType::General) {
        return true;
    }
    switch (assetType) {
    case 1: // Texture
    case 4: // Point Cloud
    case 6: // Vector Map
        return layer->layerType == LayerType::Reference;
    case 3: // Model
        return layer->layerType == LayerType::Object;
    case 5: // Street View
        return layer->layerType == LayerType::Arrow;
    default:
        return hooks().acceptsAssetType && hooks().acceptsAssetType(assetType, layer);
    }
}

} // namespace Tulm::Studio::IntegrationUI
