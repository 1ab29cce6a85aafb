/*
 * Keeps six tables from a type id to a text: a name table and an icon table each for asset, item
 * and layer types. The bulk registrations walk fixed row lists and pass each row to the matching
 * single registration, which fills both tables of its kind; the getters read them back. Bulk
 * registration has to run before the getters can return the built-in texts. The tables store bare
 * pointers, so a registered text must outlive its last lookup, as string literals do.
 */
#include "studio/core/TypeTables.h"

#include "Tulm/UI/Icons.h"

#include <tsl/robin_map.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

using Table = tsl::robin_map<int32_t, const char*>;

// Sixteen buckets at a load factor of 0.5 leave room for about eight entries, so the fourteen item
// rows make their table grow. Growth moves only the stored pointers; a text already returned by a
// getter stays valid.
Table makeTable() {
    Table table(16);
    table.max_load_factor(0.5f);
    return table;
}

// Each table is a local static, built on first use, so a registration or lookup that runs during
// static initialisation still finds a constructed table.
#define VELMORA_TYPE_TABLE(NAME)                                                                                       \
    Table& NAME() {                                                                                                    \
        static Table table = makeTable();                                                                              \
        return table;                                                                                                  \
    }
VELMORA_TYPE_TABLE(AssetTypeNames)
VELMORA_TYPE_TABLE(AssetTypeIcons)
VELMORA_TYPE_TABLE(ItemTypeNames)
VELMORA_TYPE_TABLE(ItemTypeIcons)
VELMORA_TYPE_TABLE(LayerTypeNames)
VELMORA_TYPE_TABLE(LayerTypeIcons)
#undef VELMORA_TYPE_TABLE

const char* find(const Table& table, int32_t type) {
    // Searches without inserting, so asking for an unknown id leaves no entry that would block a
    // later registration.
    auto it = table.find(type);
    return it == table.end() ? "" : it->second;
}

// A row carries no id: its position in the array is the type id.
struct Row {
    const char* name;
    const char* icon;
};

// Takes the array by reference so that N is deduced and the loop follows the list's length. The
// third asset row, for example, is added as id 2, "IBL".
template <size_t N> void registerRows(const Row (&rows)[N], void (*add)(int32_t, const char*, const char*)) {
    for (size_t i = 0; i < N; ++i) {
        add(static_cast<int32_t>(i), rows[i].name, rows[i].icon);
    }
}

} // namespace

// `emplace` leaves an existing entry alone, so a type registered before the bulk call keeps its
// own name and icon.
void RegisterAssetType(int32_t type, const char* name, const char* icon) {
    AssetTypeNames().emplace(type, name);
    AssetTypeIcons().emplace(type, icon);
}

void RegisterItemType(int32_t type, const char* name, const char* icon) {
    ItemTypeNames().emplace(type, name);
    ItemTypeIcons().emplace(type, icon);
}

void RegisterLayerType(int32_t type, const char* name, const char* icon) {
    LayerTypeNames().emplace(type, name);
    LayerTypeIcons().emplace(type, icon);
}

void RegisterAssetTypes() {
    // Ids run from 0 to 10 in this order; a row inserted in the middle shifts the id of every row
    // after it, so new rows belong at the end.
    static const Row rows[] = {{"Unknown", Icons::File},
                               {"Texture", Icons::Texture},
                               {"IBL", Icons::Lighting},
                               {"Model", Icons::Model},
                               {"Point Cloud", Icons::PointCloud},
                               {"Street View", Icons::StreetView},
                               {"Vector Map", Icons::VectorMap},
                               {"Audio", Icons::Audio},
                               {"Video", Icons::Video},
                               {"Atlas", Icons::Atlas},
                               {"Height Field", Icons::HeightField}};
    registerRows(rows, RegisterAssetType);
}

void RegisterItemTypes() {
    // Ids 0 to 13, with "Invalid" last at 13: a row appended after it leaves its id alone, one put
    // before it does not.
    static const Row rows[] = {{"Stage", Icons::Stage},
                               {"Layer", Icons::Layer},
                               {"Model", Icons::Model},
                               {"PointCloud", Icons::PointCloud},
                               {"Image", Icons::Texture},
                               {"Geometry", Icons::Geometry},
                               {"POI", Icons::POI},
                               {"GraphNode", Icons::GraphNode},
                               {"GraphEdge", Icons::GraphEdge},
                               {"StreetView", Icons::StreetView},
                               {"VectorMap", Icons::VectorMap},
                               {"Annotation", Icons::Annotation},
                               {"StageGroup", Icons::StageGroup},
                               {"Invalid", Icons::Invalid}};
    registerRows(rows, RegisterItemType);
}

void RegisterLayerTypes() {
    // Ids 0 to 7, read row by row from left to right: "Object" is 1 and "Reference" is 2.
    static const Row rows[] = {{"General", Icons::Layer},       {"Object", Icons::Model},
                               {"Reference", Icons::VectorMap}, {"Shape", Icons::Geometry},
                               {"Symbol", Icons::POI},          {"Route", Icons::GraphEdge},
                               {"Arrow", Icons::StreetView},    {"Labeling", Icons::Annotation}};
    registerRows(rows, RegisterLayerType);
}

const char* GetAssetTypeName(int32_t type) { return find(AssetTypeNames(), type); }
const char* GetAssetTypeIcon(int32_t type) { return find(AssetTypeIcons(), type); }
const char* GetItemTypeName(int32_t type) { return find(ItemTypeNames(), type); }
const char* GetItemTypeIcon(int32_t type) { return find(ItemTypeIcons(), type); }
const char* GetLayerTypeName(int32_t type) { return find(LayerTypeNames(), type); }
const char* GetLayerTypeIcon(int32_t type) { return find(LayerTypeIcons(), type); }

} // namespace Tulm::Studio::IntegrationUI
