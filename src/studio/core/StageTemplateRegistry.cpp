/*
 * Keeps named stage templates in one map shared by the whole program and holds the text of the
 * built-in one. Callers fill it through add, list it with names and fetch a text with find.
 * defaultTemplate only returns the built-in text and does not enter it, so names and find know it
 * only after an add.
 */
#include "studio/core/StageTemplateRegistry.h"

#include <tsl/ordered_map.h>

namespace Tulm::Studio {

namespace {

// A function static, built on first use, so add also works during the start-up of other statics.
// The ordered map iterates in insertion order, which names relies on.
tsl::ordered_map<std::string, std::string_view>& templates() {
    static tsl::ordered_map<std::string, std::string_view> map = [] {
        tsl::ordered_map<std::string, std::string_view> m;
        m.max_load_factor(0.75f);
        return m;
    }();
    return map;
}

// Keys of the project format; layers without "immutable" or "usage" leave the defaults.
constexpr std::string_view kDefaultStage = R"({
    "id": 1,
    "name": "Stage",
    "itemType": 0,
    "layers": [
        {"id": 2, "name": "Reference", "itemType": 1, "layerType": 2, "immutable": true, "color": [1.0, 0.25, 0.75], "hint": 0, "stage": 1, "items": []},
        {"id": 3, "name": "Ground", "itemType": 1, "layerType": 3, "immutable": true, "color": [0.75, 0.5, 1.0], "hint": 1, "stage": 1, "items": []},
        {"id": 4, "name": "Block", "itemType": 1, "layerType": 3, "color": [1.0, 0.75, 1.0], "hint": 2, "stage": 1, "items": []},
        {"id": 5, "name": "Sector", "itemType": 1, "layerType": 3, "immutable": false, "color": [0.5, 0.5, 1.0], "hint": 3, "usage": 1, "stage": 1, "items": []},
        {"id": 6, "name": "Object", "itemType": 1, "layerType": 3, "immutable": false, "color": [0.25, 0.75, 1.0], "hint": 4, "stage": 1, "items": []},
        {"id": 7, "name": "Facility", "itemType": 1, "layerType": 3, "immutable": false, "color": [0.0, 1.0, 0.5], "hint": 5, "stage": 1, "items": []},
        {"id": 8, "name": "POI", "itemType": 1, "layerType": 4, "immutable": true, "color": [1.0, 0.75, 0.25], "hint": 6, "stage": 1, "items": []},
        {"id": 9, "name": "Route", "itemType": 1, "layerType": 5, "immutable": true, "color": [0.75, 1.0, 0.25], "hint": 0, "stage": 1, "items": []},
        {"id": 10, "name": "3D Object", "itemType": 1, "layerType": 1, "immutable": true, "color": [1.0, 0.5, 0.25], "hint": 0, "stage": 1, "items": []},
        {"id": 11, "name": "Street View", "itemType": 1, "layerType": 6, "immutable": true, "color": [1.0, 0.25, 0.0], "hint": 0, "stage": 1, "items": []},
        {"id": 12, "name": "Labeling", "itemType": 1, "layerType": 7, "immutable": true, "color": [0.75, 1.0, 1.0], "hint": 0, "stage": 1, "items": []}
    ]
})";

} // namespace

// The name is copied but the text is only viewed, so its characters must outlive the map. A second
// add under the same name leaves the first text in place.
void StageTemplateRegistry::add(const std::string& name, std::string_view text) {
    templates().try_emplace(name, text);
}

const std::string_view* StageTemplateRegistry::find(const std::string& name) {
    auto& map = templates();
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

std::vector<std::string> StageTemplateRegistry::names() {
    std::vector<std::string> out;
    for (const auto& [name, text] : templates()) {
        out.push_back(name);
    }
    return out;
}

// In this text the stage has id 1 and the layers ids 2 to 12; each layer points back through its
// "stage" value of 1.
std::string_view StageTemplateRegistry::defaultTemplate() {
    return kDefaultStage;
}

} // namespace Tulm::Studio
