#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

namespace Tulm::Studio::IntegrationUI {

class Asset;
class Identifiable;
class Item;
class Layer;
class Project;

// The structure actions on items and assets. Each issues the matching undoable command, applied at once
// (`applyNow`) or at the next flush; an object whose removal is queued carries the removal-queued mark until then.
// Main thread only.
namespace ItemAction {

// A new item of the class, named, appended to the layer; null when the layer does not take the item type.
Item* CreateItem(Layer* layer, const std::type_info& type, int32_t itemType, const std::string& name, bool applyNow);
// A new item showing the asset (named after it when `name` is empty), applied at once and brought up to date.
Item* CreateModelItem(Asset* asset, Layer* layer, const std::string& name);
Item* CreateImageItem(Asset* asset, Layer* layer, const std::string& name);
Item* CreatePointCloudItem(Asset* asset, Layer* layer, const std::string& name);
Item* CreateStreetViewItem(Asset* asset, Layer* layer, const std::string& name);
Item* CreateVectorMapItem(Asset* asset, Layer* layer, const std::string& name);
// False when the item is not in the layer's list.
bool RemoveItem(Layer* layer, Item* item, bool applyNow);
// Removes a stage, group, layer, item or asset (or asks the expansions); false, doing nothing, for a null, removed,
// immutable or already queued object. A graph node's live edges are queued for removal from their own layers.
bool RemoveObject(Project* project, Identifiable* object, bool applyNow);
// Within the item's layer to `position` (clamped to the last); into another layer at `position` as given. False
// when the item's layer is the target but the item is not in its list.
bool MoveItem(Layer* target, Item* item, uint64_t position, bool applyNow);

} // namespace ItemAction

namespace AssetAction {
// Takes the asset out of the project's asset list at the next flush.
void RemoveAsset(Project* project, Asset* asset);
} // namespace AssetAction

namespace ProjectAction {
// Empties the map editor's history, whose commands point into the project, then tears the project down.
void Dispose(Project* project);
} // namespace ProjectAction

} // namespace Tulm::Studio::IntegrationUI
