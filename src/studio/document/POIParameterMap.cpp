/*
 * Screens one imported JSON feature for a named point, then writes it into a POI. Call apply only
 * after accept has returned true, since accept fills the position and text. A false result with
 * malformed clear means the feature is not a named point; with malformed set, its data cannot be
 * used. The coordinates and name pointers lead into the given feature and last no longer than it
 * does.
 */
#include "studio/document/POIParameterMap.h"

#include "studio/document/GeometryParameterMap.h"
#include "studio/document/LocaleString.h"
#include "studio/document/POIItem.h"

#include <nlohmann/json.hpp>

namespace Tulm::Studio::IntegrationUI {

using nlohmann::json;

namespace {

const json* member(const json& value, const char* key) {
    if (!value.is_object()) {
        return nullptr;
    }
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

bool isString(const json* value, const char* text) {
    return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

} // namespace

bool POIParameterMap::accept(const json& feature) {
    coordinates = nullptr;
    name = nullptr;
    uuid.clear();
    malformed = false;
    const json* type = member(feature, "type");
    const json* geometry = member(feature, "geometry");
    const json* properties = member(feature, "properties");
    const json* geometryType = geometry ? member(*geometry, "type") : nullptr;
    if ((type && !type->is_string()) || (geometryType && !geometryType->is_string())) {
        malformed = true;
        return false;
    }
    if (properties && properties->is_object()) {
        // Read before the kind is checked, so a bad uuid marks features other than points
        // malformed too.
        uuid = promotedUuid(feature, malformed);
        if (malformed) {
            return false;
        }
    }
    const json* at = geometry ? member(*geometry, "coordinates") : nullptr;
    if (!isString(type, "Feature") || !isString(geometryType, "Point") || !at || !properties ||
        !properties->is_object()) {
        return false;
    }
    const json* shown = member(*properties, "name_dp");
    // Presence decides, not type: a name_dp that is no string makes the feature malformed even
    // beside a usable name.
    const json* named = shown ? shown : member(*properties, "name");
    if (!named) {
        return false;
    }
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    if (!named->is_string() || !importCoordinate(transformer, *at, a, b, c)) {
        malformed = true;
        return false;
    }
    coordinates = at;
    name = named;
    // The second value becomes negative z and the third becomes y: 10, 20, 5 gives (10, 5, -20).
    position = double3(a, c, -b);
    text = named->get<std::string>();
    return true;
}

void POIParameterMap::apply(POIItem& poi) const {
    poi.setPosition(position);
    const int32_t locale = LocaleConfig::current().primary;
    // A locale outside the array leaves the texts alone; the position is still set.
    if (locale >= 0 && locale < LocaleString::Count) {
        poi.fullText.texts[size_t(locale)] = text;
        poi.displayText.texts[size_t(locale)] = text;
    }
}

} // namespace Tulm::Studio::IntegrationUI
