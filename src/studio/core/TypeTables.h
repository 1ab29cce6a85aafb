#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// The process-wide names and icon glyphs of asset, item and layer types. Registering an id twice keeps the first
// text; a lookup of an id without entry gives "". Main thread only.
void RegisterAssetTypes();
void RegisterItemTypes();
void RegisterLayerTypes();

void RegisterAssetType(int32_t type, const char* name, const char* icon);
void RegisterItemType(int32_t type, const char* name, const char* icon);
void RegisterLayerType(int32_t type, const char* name, const char* icon);

const char* GetAssetTypeName(int32_t type);
const char* GetAssetTypeIcon(int32_t type);
const char* GetItemTypeName(int32_t type);
const char* GetItemTypeIcon(int32_t type);
const char* GetLayerTypeName(int32_t type);
const char* GetLayerTypeIcon(int32_t type);

} // namespace Tulm::Studio::IntegrationUI
