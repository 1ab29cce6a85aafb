#pragma once

#include <cstddef>
#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class Asset;
class Item;
class Layer;

// Placing the selected assets into the current stage: the asset menu's "Export" and "Export To". Main thread only.
namespace ItemAction {
// The item that shows the asset in the layer, by asset type (image, model, point cloud, street view, vector map);
// other types are offered to the enabled expansions. Null when nothing was made.
Item* CreateForAsset(Asset* asset, Layer* layer);
} // namespace ItemAction

namespace AssetAction {
// Whether the type-bit mask holds the asset class's bit.
bool SelectionHasAssets(uint32_t typeMask);
// Each selected asset's item in the current stage's best layer for its type, in one undo group; the new items
// become the selection. Assets whose type has no layer there are skipped.
void Export();
// The same into one layer, for the assets whose type it takes.
void ExportTo(Layer* layer);
// Whether some selected asset has a layer in the current stage.
bool CanExport();
// The number of distinct asset types among the selected assets that have a layer in the current stage.
size_t ExportLayerCount();
} // namespace AssetAction

} // namespace Tulm::Studio::IntegrationUI
