// The stage's layer finders: which of its layers takes a new object of an item type, of an item's type or of an
// asset type, searched around the current layer.
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"

#include <cstdlib>
#include <limits>

namespace Tulm::Studio::IntegrationUI {

namespace {

// What a finder looks for: an item type, an item (null: anything) or an asset type.
struct LayerKey {
    enum Kind { ItemTypeKey, ItemKey, AssetTypeKey };
    Kind kind;
    // Holds an item type or an asset type, as `kind` says; an ItemKey leaves it 0 and does not
    // read it.
    int32_t type;
    const Item* item;

    // An item is judged by its itemType alone, so an ItemKey with an item gives the same answer as
    // an ItemTypeKey with that type.
    bool accepts(const Layer* layer) const {
        switch (kind) {
        case ItemTypeKey:
            return Layer::Accepts(layer, type);
        case ItemKey:
            return !item || Layer::Accepts(layer, item->itemType);
        case AssetTypeKey:
            return Layer::AcceptsAssetType(layer, type);
        }
        // Reached only by a `kind` outside the enum, since each of the three cases returns.
        return false;
    }
};

LayerKey typeKey(int32_t type) {
    return {LayerKey::ItemTypeKey, type, nullptr};
}
LayerKey itemKey(const Item* item) {
    return {LayerKey::ItemKey, 0, item};
}
LayerKey assetKey(int32_t type) {
    return {LayerKey::AssetTypeKey, type, nullptr};
}

Selection* selectionOf(const Stage& stage) {
    Project* owner = stage.project();
    return owner ? &owner->selection() : nullptr;
}

Layer* currentLayerOf(const Stage& stage) {
    const Selection* selection = selectionOf(stage);
    return selection ? selection->currentLayer() : nullptr;
}

// The null test must come first, because the filter and the key are both handed the layer pointer.
// Without a project there is no selection and so no type filter, and the key alone decides.
bool qualifies(const Stage& stage, const Layer* layer, const LayerKey& key) {
    const Selection* selection = selectionOf(stage);
    return layer && (!selection || selection->PassesTypeFilter(layer)) && key.accepts(layer);
}

Layer* nearest(const Stage& stage, const LayerKey& key) {
    Layer* current = currentLayerOf(stage);
    // The current layer wins at once when the key accepts it; the selection's type filter is asked
    // only about the layers tried after it.
    if (current && key.accepts(current)) {
        return current;
    }
    // Without a current layer, distances are measured from order number 0.
    const int64_t pivot = current ? current->orderNumber : 0;
    Layer* best = nullptr;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (Layer* layer : stage.layers) {
        if (!qualifies(stage, layer, key)) {
            continue;
        }
        // Widening comes before the subtraction, so that two order numbers far apart are
        // subtracted in 64 bits.
        const int64_t distance = std::llabs(int64_t(layer->orderNumber) - pivot);
        // The strict comparison keeps the earlier of two equally near layers: with the current
        // layer at 3 and accepting layers at 2 and 4, both 1 away, the one listed first is
        // returned.
        if (distance < bestDistance) {
            best = layer;
            bestDistance = distance;
        }
    }
    return best;
}

// Positions are indices in the stage's list; the pivot is the current layer's order number, which may lie past
// the list's end when the current layer belongs to a bigger stage.
Layer* next(const Stage& stage, const LayerKey& key, bool wrap) {
    const std::vector<Layer*>& layers = stage.layers;
    const int64_t count = int64_t(layers.size());
    Layer* current = currentLayerOf(stage);
    // With five layers and the current one at 1, the first loop tries 2, 3 and 4; a wrapping
    // search then tries 0 and, last, layer 1 itself.
    const int64_t start = current ? int64_t(current->orderNumber) + 1 : 0;
    // The lower bound keeps a negative order number from turning into a huge size_t index.
    for (int64_t i = std::max<int64_t>(start, 0); i < count; ++i) {
        if (qualifies(stage, layers[size_t(i)], key)) {
            return layers[size_t(i)];
        }
    }
    // Without a current layer the loop above has already covered the whole list, so there is
    // nothing left to wrap to.
    if (!wrap || !current) {
        return nullptr;
    }
    // The bound is cut to the list's length: an order number of 7 against three layers tries 0, 1
    // and 2.
    for (int64_t i = 0; i < std::min<int64_t>(current->orderNumber, count); ++i) {
        if (qualifies(stage, layers[size_t(i)], key)) {
            return layers[size_t(i)];
        }
    }
    return qualifies(stage, current, key) ? current : nullptr;
}

// Mirrors next() downwards: with five layers and the current one at 1 it tries 0, then, when
// wrapping, 4, 3 and 2, and finally 1 itself.
Layer* previous(const Stage& stage, const LayerKey& key, bool wrap) {
    const std::vector<Layer*>& layers = stage.layers;
    const int64_t count = int64_t(layers.size());
    Layer* current = currentLayerOf(stage);
    // An order number past the end starts at the last index: 7 against three layers gives min(6,
    // 2) = 2. Order number 0 or an empty list gives a negative start, which skips the loop.
    const int64_t start = current ? std::min<int64_t>(int64_t(current->orderNumber) - 1, count - 1) : count - 1;
    for (int64_t i = start; i >= 0; --i) {
        if (qualifies(stage, layers[size_t(i)], key)) {
            return layers[size_t(i)];
        }
    }
    if (!wrap || !current) {
        return nullptr;
    }
    for (int64_t i = count - 1; i > int64_t(current->orderNumber); --i) {
        if (qualifies(stage, layers[size_t(i)], key)) {
            return layers[size_t(i)];
        }
    }
    return qualifies(stage, current, key) ? current : nullptr;
}

// The search is asked to wrap every time. A requested clear happens before it, so the selection
// stays cleared even when no layer is found and the current layer is left as it was.
Layer* switchTo(const Stage& stage, Layer* (*search)(const Stage&, const LayerKey&, bool), const LayerKey& key,
                bool clearSelection) {
    Selection* selection = selectionOf(stage);
    if (selection && clearSelection) {
        selection->Clear();
    }
    Layer* found = search(stage, key, true);
    if (found && selection) {
        selection->setCurrentLayer(found);
    }
    return found;
}

// Gives nearest() the signature switchTo expects; the wrap argument is ignored because nearest()
// looks at layers on both sides anyway.
Layer* nearestSearch(const Stage& stage, const LayerKey& key, bool) {
    return nearest(stage, key);
}

// The caller provides room for as many pointers as the stage has layers, since every one may
// qualify. `count` is an output only: its incoming value is overwritten.
void collect(const Stage& stage, const LayerKey& key, Layer** out, size_t& count) {
    count = 0;
    for (Layer* layer : stage.layers) {
        if (qualifies(stage, layer, key)) {
            out[count++] = layer;
        }
    }
}

const std::vector<Layer*>& accepting(const Stage& stage, const LayerKey& key) {
    // Static, so that the reference returned for a stage without a project stays valid after the
    // call.
    static const std::vector<Layer*> none;
    Project* owner = stage.project();
    if (!owner) {
        return none;
    }
    // Layers are appended without a clear here, so the result relies on the project handing out an
    // empty list. The caller gets a reference to that list, not a copy.
    std::vector<Layer*>& list = owner->nextLayerScratchList();
    for (Layer* layer : stage.layers) {
        if (qualifies(stage, layer, key)) {
            list.push_back(layer);
        }
    }
    return list;
}

} // namespace

Layer* Stage::findLayerFor(int32_t type) const {
    return nearest(*this, typeKey(type));
}
// With a null item the current layer is returned if there is one, otherwise the layer nearest
// order number 0 that passes the filter.
Layer* Stage::findLayerForItem(const Item* item) const {
    return nearest(*this, itemKey(item));
}
Layer* Stage::findLayerForKind(int32_t assetType) const {
    return nearest(*this, assetKey(assetType));
}

Layer* Stage::nextLayerFor(int32_t type, bool wrap) const {
    return next(*this, typeKey(type), wrap);
}
Layer* Stage::nextLayerForItem(const Item* item, bool wrap) const {
    return next(*this, itemKey(item), wrap);
}
Layer* Stage::nextLayerForKind(int32_t assetType, bool wrap) const {
    return next(*this, assetKey(assetType), wrap);
}
Layer* Stage::previousLayerFor(int32_t type, bool wrap) const {
    return previous(*this, typeKey(type), wrap);
}
Layer* Stage::previousLayerForItem(const Item* item, bool wrap) const {
    return previous(*this, itemKey(item), wrap);
}
Layer* Stage::previousLayerForKind(int32_t assetType, bool wrap) const {
    return previous(*this, assetKey(assetType), wrap);
}

// When the current layer already accepts the item, the search returns it and it is simply set
// again.
Layer* Stage::switchLayerForItem(const Item* item, bool clearSelection) {
    return switchTo(*this, nearestSearch, itemKey(item), clearSelection);
}
Layer* Stage::switchLayerForKind(int32_t assetType, bool clearSelection) {
    return switchTo(*this, nearestSearch, assetKey(assetType), clearSelection);
}
Layer* Stage::switchToNextLayerFor(int32_t type, bool clearSelection) {
    return switchTo(*this, next, typeKey(type), clearSelection);
}
Layer* Stage::switchToNextLayerForKind(int32_t assetType, bool clearSelection) {
    return switchTo(*this, next, assetKey(assetType), clearSelection);
}
Layer* Stage::switchToPreviousLayerFor(int32_t type, bool clearSelection) {
    return switchTo(*this, previous, typeKey(type), clearSelection);
}
Layer* Stage::switchToPreviousLayerForKind(int32_t assetType, bool clearSelection) {
    return switchTo(*this, previous, assetKey(assetType), clearSelection);
}

void Stage::collectLayersFor(int32_t type, Layer** out, size_t& count) const {
    collect(*this, typeKey(type), out, count);
}
void Stage::collectLayersForItem(const Item* item, Layer** out, size_t& count) const {
    collect(*this, itemKey(item), out, count);
}
void Stage::collectLayersForKind(int32_t assetType, Layer** out, size_t& count) const {
    collect(*this, assetKey(assetType), out, count);
}

// Layers come in the stage's list order, the same ones collectLayersFor writes out.
const std::vector<Layer*>& Stage::AcceptingLayers(int32_t type) const {
    return accepting(*this, typeKey(type));
}
const std::vector<Layer*>& Stage::AcceptingLayersForItem(const Item* item) const {
    return accepting(*this, itemKey(item));
}
const std::vector<Layer*>& Stage::AcceptingLayersForKind(int32_t assetType) const {
    return accepting(*this, assetKey(assetType));
}

} // namespace Tulm::Studio::IntegrationUI
