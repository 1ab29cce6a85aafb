/*
 * Creates items for the selected assets and decides which layer takes each of them. Export and
 * ExportTo differ in the layer chooser they hand to place, which collects the assets, creates the
 * items in one command group and then replaces the selection. CreateForAsset picks the creation
 * call by asset type. ExportLayerCount uses the same collecting and the same layer lookup as
 * Export but creates nothing, so CanExport tells whether Export would find a layer for some asset.
 */
#include "studio/editing/AssetPlacement.h"

#include "studio/core/ActionSupport.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/ItemAction.h"
#include "studio/document/Asset.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"
#include "studio/document/TypeFactoryRegistry.h"

#include <tsl/robin_map.h>

#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

Selection* currentSelection() {
    Project* project = GlobalContext::Instance()->project;
    return project ? &project->selection() : nullptr;
}

// The selected assets in selection order.
std::vector<Asset*> selectedAssets(const Selection& selection) {
    std::vector<Asset*> assets;
    // The type mask is a quick way out: without the asset bit the selected objects are not walked.
    if (!AssetAction::SelectionHasAssets(selection.typeBits())) {
        return assets;
    }
    for (Identifiable* object : selection.selected()) {
        // The exact type is compared, which makes the static_cast below valid; an object of a
        // class derived from Asset is passed over.
        if (object->typeInfo() == typeid(Asset)) {
            assets.push_back(static_cast<Asset*>(object));
        }
    }
    return assets;
}

// Each type's layer looked up once for the action.
class LayerPerType {
public:
    explicit LayerPerType(const Stage* stage) : stage(stage), layers(16) { layers.max_load_factor(0.5f); }
    Layer* find(int32_t assetType) {
        auto found = layers.find(assetType);
        if (found == layers.end()) {
            // A null result is stored as well, so a type without a layer is also looked up just
            // once. Entries are not refreshed, so an instance must not outlive the action it was
            // made for.
            found = layers.emplace(assetType, stage ? stage->findLayerForKind(assetType) : nullptr).first;
        }
        return found->second;
    }

private:
    const Stage* stage;
    tsl::robin_map<int32_t, Layer*> layers;
};

template <typename LayerFor> void place(Selection& selection, LayerFor&& layerFor) {
    // The list is complete before anything is created, so a selection that changes during creation
    // cannot disturb the loop.
    const std::vector<Asset*> assets = selectedAssets(selection);
    if (assets.empty()) {
        return;
    }
    // Lives until the function returns, so the creations below fall into one group. It comes after
    // the empty check, so that a selection without assets opens no group.
    CommandGroup entry(MapCommands(), nullptr, nullptr);
    std::vector<Identifiable*> created;
    for (Asset* asset : assets) {
        if (Layer* layer = layerFor(asset)) {
            if (Item* item = ItemAction::CreateForAsset(asset, layer)) {
                created.push_back(item);
            }
        }
    }
    // This runs even when no item was made, and the selection is then assigned an empty list.
    selection.Assign(created);
}

} // namespace

namespace ItemAction {

Item* CreateForAsset(Asset* asset, Layer* layer) {
    if (!asset) {
        return nullptr;
    }
    switch (asset->assetType) {
    case Asset::Texture:
        return CreateImageItem(asset, layer, "");
    case Asset::Model:
        return CreateModelItem(asset, layer, "");
    case Asset::PointCloud:
        return CreatePointCloudItem(asset, layer, "");
    case Asset::StreetView:
        return CreateStreetViewItem(asset, layer, "");
    case Asset::VectorMap:
        return CreateVectorMapItem(asset, layer, "");
    default: {
        Identifiable* made = nullptr;
        // The expansions hand their item back through `made`, which starts as null so that
        // "nothing made" can be told apart.
        ExpansionRegistry::instance().createItemForAsset(asset, layer, made, "");
        return made ? made->asItem() : nullptr;
    }
    }
}

} // namespace ItemAction

namespace AssetAction {

bool SelectionHasAssets(uint32_t typeMask) {
    // Looked up on the first call and then kept, so the asset type has to be registered before
    // that call.
    static const uint32_t assetBit = TypeFactoryRegistry::instance().typeBitByName("Asset");
    return (typeMask & assetBit) != 0;
}

void Export() {
    Selection* selection = currentSelection();
    if (!selection) {
        return;
    }
    LayerPerType layers(selection->currentStage());
    place(*selection, [&layers](const Asset* asset) { return layers.find(asset->assetType); });
}

void ExportTo(Layer* layer) {
    Selection* selection = currentSelection();
    if (!selection || !layer) {
        return;
    }
    place(*selection,
          [layer](const Asset* asset) { return Layer::AcceptsAssetType(layer, asset->assetType) ? layer : nullptr; });
}

bool CanExport() {
    return ExportLayerCount() > 0;
}

size_t ExportLayerCount() {
    Selection* selection = currentSelection();
    if (!selection) {
        return 0;
    }
    LayerPerType layers(selection->currentStage());
    tsl::robin_map<int32_t, bool> seen;
    size_t count = 0;
    for (const Asset* asset : selectedAssets(*selection)) {
        // The emplace reports true just the first time a type is met, so two textures and a model
        // count 2 when both types have a layer, not 3.
        if (seen.emplace(asset->assetType, true).second && layers.find(asset->assetType)) {
            ++count;
        }
    }
    return count;
}

} // namespace AssetAction

} // namespace Tulm::Studio::IntegrationUI
