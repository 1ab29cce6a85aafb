/*
 * Holds a GeoJSON document and reads typed items from it. Construction takes a JSON value or reads
 * a file, then runs Parse: the bounds of all features give a centre, supported geometries are
 * shifted by it inside the stored document, and polygons, points, graph nodes and edges are copied
 * out, followed by the layer names. The items therefore hold shifted coordinates, and the kept
 * centre is what leads back to the original ones. Unsupported kinds are logged and passed over,
 * while missing or mistyped members that an item needs raise an exception out of the constructor.
 */
#include "gltf-converter/Geojson.h"

#include "gltf-converter/JsonRead.h"
#include "gltf-converter/JsonReader.h"
#include "gltf-converter/MessageLog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cfloat>
#include <string_view>
#include <utility>

namespace g2g {

namespace {

using nlohmann::json;
namespace read = JsonRead;

const std::string CoordinatesKey = "coordinates";
const std::string FeaturesKey = "features";
const std::string GeometryKey = "geometry";
const std::string LayerKey = "layer";
const std::string LayerNameKey = "layerName";
const std::string PropertiesKey = "properties";
const std::string TypeKey = "type";
const std::string UuidKey = "uuid";
const std::string FromKey = "from";
const std::string ToKey = "to";

// The geometry kind table: fixed text to code, read-only.
constexpr std::array<std::pair<std::string_view, std::int32_t>, 7> GeometryKinds = {{
    {"Point", Geojson::GEOMETRY_POINT},
    {"LineString", Geojson::GEOMETRY_LINE_STRING},
    {"Polygon", Geojson::GEOMETRY_POLYGON},
    {"MultiPoint", Geojson::GEOMETRY_MULTI_POINT},
    {"MultiLineString", Geojson::GEOMETRY_MULTI_LINE_STRING},
    {"MultiPolygon", Geojson::GEOMETRY_MULTI_POLYGON},
    {"GeometryCollection", Geojson::GEOMETRY_COLLECTION},
}};

// An inverted box that any position replaces: min(DBL_MAX, 5) and max(-DBL_MAX, 5) both give 5.
// Merging it into another box changes nothing, so features without usable geometry do not affect
// the total.
constexpr Geojson::Bounds EmptyBounds = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};

// One log entry: the text, then the JSON value if there is one, then End to close it. Pass null
// when there is no value to show.
void warn(std::string_view text, const json* feature) {
    MessageLog& log = MessageLog::Main();
    log.Write(text);
    if (feature) {
        log.WriteJson(*feature);
    }
    log.End();
}

// The code of a geometry, or nothing when the feature has no geometry object with a string "type".
const json* geometryType(const json& feature) {
    const auto geometry = feature.find(GeometryKey);
    if (geometry == feature.end() || !geometry->is_object()) {
        return nullptr;
    }
    const auto type = geometry->find(TypeKey);
    if (type == geometry->end() || !type->is_string()) {
        return nullptr;
    }
    // Points into the feature itself, so it is valid only as long as that feature is neither
    // changed nor destroyed.
    return &*type;
}

// The match is exact, including case: "polygon" is unknown. No warning is given here; that is left
// to the callers.
std::int32_t kindOfText(const std::string& text) {
    for (const auto& [name, code] : GeometryKinds) {
        if (text == name) {
            return code;
        }
    }
    return Geojson::GEOMETRY_UNKNOWN;
}

std::int32_t quietKindOf(const json& feature) {
    const json* type = geometryType(feature);
    return type ? kindOfText(*type->get_ptr<const json::string_t*>()) : Geojson::GEOMETRY_UNKNOWN;
}

// A position: an array whose first two elements are numbers; further elements are not read.
Geojson::Point2 position(const json& value) {
    return {read::floatNumber(value.at(0)), read::floatNumber(value.at(1))};
}

// Works in double because it sees the original coordinates, which may be too large for single
// precision to keep their detail.
void widen(Geojson::Bounds& box, const json& position) {
    const double x = read::number(position.at(0));
    const double y = read::number(position.at(1));
    box.minX = std::min(box.minX, x);
    box.maxX = std::max(box.maxX, x);
    box.minY = std::min(box.minY, y);
    box.maxY = std::max(box.maxY, y);
}

void shift(json& position, double dx, double dy) {
    // Both elements are fetched before either is written, so a position with one element raises an
    // error without being half shifted. A third element, such as a height, stays as it is.
    json& x = position.at(0);
    json& y = position.at(1);
    x = read::number(x) + dx;
    y = read::number(y) + dy;
}

const json& coordinatesOf(const json& feature) {
    return feature.at(GeometryKey).at(CoordinatesKey);
}

// Keeps each ring whole, with the closing position: a closed square gives five points here. An
// empty ring stays in the list as an empty one.
Geojson::Polygon polygon(const json& rings) {
    Geojson::Polygon result;
    const json::array_t& list = read::array(rings);
    result.reserve(list.size());
    for (const json& ring : list) {
        const json::array_t& positions = read::array(ring);
        Geojson::Ring& points = result.emplace_back();
        points.reserve(positions.size());
        for (const json& p : positions) {
            points.push_back(position(p));
        }
    }
    return result;
}

// The kind tells how deep the positions are nested: a Point is one position, a LineString a list
// of them, a Polygon a list of rings and a MultiPolygon a list of polygons.
void translate(json& feature, std::int32_t kind, double dx, double dy) {
    // Fetched before the kind is looked at, so a feature without coordinates raises an error even
    // when its kind would be left alone.
    json& coordinates = feature.at(GeometryKey).at(CoordinatesKey);
    switch (kind) {
    case Geojson::GEOMETRY_POINT:
        shift(coordinates, dx, dy);
        break;
    case Geojson::GEOMETRY_LINE_STRING:
        for (json& p : read::array(coordinates)) {
            shift(p, dx, dy);
        }
        break;
    case Geojson::GEOMETRY_POLYGON:
        for (json& ring : read::array(coordinates)) {
            for (json& p : read::array(ring)) {
                shift(p, dx, dy);
            }
        }
        break;
    case Geojson::GEOMETRY_MULTI_POLYGON:
        for (json& rings : read::array(coordinates)) {
            for (json& ring : read::array(rings)) {
                for (json& p : read::array(ring)) {
                    shift(p, dx, dy);
                }
            }
        }
        break;
    // Other kinds are left unshifted without a message; moveNearOrigin gives its own warning for
    // them.
    default:
        break;
    }
}

// A missing or null "features" counts as empty; anything else but an array is the JSON library's type error.
json::array_t* featuresOf(json& document) {
    // A document that is not an object also ends here, since find() answers end() for it, and so
    // counts as having no features.
    const auto features = document.find(FeaturesKey);
    if (features == document.end() || features->is_null()) {
        return nullptr;
    }
    return &read::array(*features);
}

} // namespace

Geojson::Geojson(json&& document) : m_document(std::make_unique<json>(std::move(document))) {
    document = nullptr;
    Parse();
}

Geojson::Geojson(const std::string& path)
    : m_document(std::make_unique<json>(JsonReader::ReadFile(path))), m_sourcePath(path) {
    Parse();
}

// Defined here, where the JSON type is complete, as the deleter of the unique_ptr needs.
Geojson::~Geojson() = default;

// Gives a shared empty string for an index without a name, which includes the indices that
// readLayerNames refused.
const std::string& Geojson::LayerName(std::int32_t index) const {
    static const std::string None;
    const auto found = m_layerNames.find(index);
    return found == m_layerNames.end() ? None : found->second;
}

std::int32_t Geojson::GeometryKindOf(const json& feature) {
    const json* type = geometryType(feature);
    if (!type) {
        warn("[[WARNING]] : No such entry feature.geometry.type.\n", &feature);
        return GEOMETRY_UNKNOWN;
    }
    // A "type" that is a string but not in the table gives GEOMETRY_UNKNOWN without the warning
    // above, which is for a missing or mistyped one.
    return kindOfText(*type->get_ptr<const json::string_t*>());
}

Geojson::Item Geojson::ItemKindOf(const json& feature) {
    const auto properties = feature.find(PropertiesKey);
    const json* type = nullptr;
    if (properties != feature.end() && properties->is_object()) {
        const auto found = properties->find(TypeKey);
        if (found != properties->end() && read::isIntegerLike(*found)) {
            type = &*found;
        }
    }
    if (!type) {
        warn("[[WARNING]] : No such entry feature.properties.type.\n", &feature);
        return GEOJSON_ITEM_NONE;
    }
    const std::int32_t value = read::int32(*type);
    // The range test relies on the item codes from GEOJSON_ITEM_GEOMETRY to GEOJSON_ITEM_GEDGE
    // following one another. A number outside gives GEOJSON_ITEM_NONE, and readItems then logs the
    // feature.
    return value >= GEOJSON_ITEM_GEOMETRY && value <= GEOJSON_ITEM_GEDGE ? Item(value) : GEOJSON_ITEM_NONE;
}

// Positions (1, 2) and (4, 6) give x from 1 to 4 and y from 2 to 6. An unsupported kind or an
// empty list gives the inverted empty box, so callers must be ready for min above max.
Geojson::Bounds Geojson::FeatureBounds(const json& feature) {
    const std::int32_t kind = GeometryKindOf(feature);
    Bounds box = EmptyBounds;
    switch (kind) {
    case GEOMETRY_POINT:
        widen(box, coordinatesOf(feature));
        break;
    case GEOMETRY_LINE_STRING:
        for (const json& p : read::array(coordinatesOf(feature))) {
            widen(box, p);
        }
        break;
    case GEOMETRY_POLYGON:
        for (const json& ring : read::array(coordinatesOf(feature))) {
            for (const json& p : read::array(ring)) {
                widen(box, p);
            }
        }
        break;
    case GEOMETRY_MULTI_POLYGON:
        for (const json& rings : read::array(coordinatesOf(feature))) {
            for (const json& ring : read::array(rings)) {
                for (const json& p : read::array(ring)) {
                    widen(box, p);
                }
            }
        }
        break;
    default:
        warn("[[WARNING]] : Cannot parse feature.geometry.type.\n", &feature);
        break;
    }
    return box;
}

void Geojson::TranslateFeature(json& feature, double dx, double dy) {
    // Uses the quiet lookup, so a feature of an unknown kind passes without a log entry.
    translate(feature, quietKindOf(feature), dx, dy);
}

// The shift must come first: readItems copies positions in single precision, and copies made
// earlier would hold the large original values and not match the centre.
void Geojson::Parse() {
    moveNearOrigin();
    readItems();
    readLayerNames();
}

// Needs two passes, since the centre is known only after all bounds are merged. A second run on
// the same document would replace the centre with one near 0 and lose the way back to the original
// coordinates.
void Geojson::moveNearOrigin() {
    json::array_t* features = featuresOf(*m_document);
    Bounds box = EmptyBounds;
    if (features) {
        for (const json& feature : *features) {
            const Bounds b = FeatureBounds(feature);
            box.minX = std::min(box.minX, b.minX);
            box.maxX = std::max(box.maxX, b.maxX);
            box.minY = std::min(box.minY, b.minY);
            box.maxY = std::max(box.maxY, b.maxY);
        }
    }
    // The empty box gives a centre of 0 and half extents of minus infinity.
    m_centre = {read::toFloat((box.minX + box.maxX) / 2), read::toFloat((box.minY + box.maxY) / 2)};
    // With x from 100 to 300 the centre is 200 and the half extent 100, and the shifted
    // coordinates run from -100 to 100.
    m_halfExtent = {read::toFloat((box.maxX - box.minX) / 2), read::toFloat((box.maxY - box.minY) / 2)};
    if (!features) {
        return;
    }
    // The shift uses the centre as rounded to single precision, not the double it came from, so
    // adding m_centre later undoes the same amount.
    const double dx = -static_cast<double>(m_centre.x);
    const double dy = -static_cast<double>(m_centre.y);
    for (json& feature : *features) {
        // These four kinds are the ones translate can shift. The test is repeated here so that the
        // others are logged.
        const std::int32_t kind = GeometryKindOf(feature);
        if (kind == GEOMETRY_POINT || kind == GEOMETRY_LINE_STRING || kind == GEOMETRY_POLYGON ||
            kind == GEOMETRY_MULTI_POLYGON) {
            translate(feature, kind, dx, dy);
        } else {
            warn("[[WARNING]] : Unknown Primitive met during translating near to origin.\n", &feature);
        }
    }
}

void Geojson::readItems() {
    m_geometries.clear();
    m_pois.clear();
    m_graphNodes.clear();
    m_graphEdges.clear();
    json::array_t* features = featuresOf(*m_document);
    if (!features) {
        return;
    }
    for (const json& feature : *features) {
        switch (ItemKindOf(feature)) {
        case GEOJSON_ITEM_GEOMETRY: {
            // at() raises an error for a missing member, so a geometry item without a layer or
            // uuid stops the construction and is not skipped.
            const json& properties = feature.at(PropertiesKey);
            Geometry item;
            item.layer = read::int32(properties.at(LayerKey));
            item.uuid = read::string(properties.at(UuidKey));
            item.geometryKind = GeometryKindOf(feature);
            if (item.geometryKind == GEOMETRY_POLYGON) {
                // A single polygon is stored as a list of one, so users of the item can treat both
                // kinds alike.
                item.polygons.push_back(polygon(coordinatesOf(feature)));
            } else if (item.geometryKind == GEOMETRY_MULTI_POLYGON) {
                const json::array_t& list = read::array(coordinatesOf(feature));
                item.polygons.reserve(list.size());
                for (const json& rings : list) {
                    item.polygons.push_back(polygon(rings));
                }
            } else {
                // The item is still kept below, with its layer and uuid but an empty polygon list.
                warn("[[WARNING]] : In CreateGeometryItem, feature.geometry.type was not an supported type.\n",
                     &feature);
            }
            m_geometries.push_back(std::move(item));
            break;
        }
        case GEOJSON_ITEM_POI: {
            const json& properties = feature.at(PropertiesKey);
            Poi item;
            item.layer = read::int32(properties.at(LayerKey));
            item.uuid = read::string(properties.at(UuidKey));
            item.position = position(coordinatesOf(feature));
            m_pois.push_back(std::move(item));
            break;
        }
        case GEOJSON_ITEM_GNODE: {
            const json& properties = feature.at(PropertiesKey);
            GraphNode item;
            // This "geometry" is a text inside the feature's properties, not the geometry object
            // that coordinatesOf reads, though both use the same key.
            item.geometry = read::string(properties.at(GeometryKey));
            item.uuid = read::string(properties.at(UuidKey));
            item.position = position(coordinatesOf(feature));
            m_graphNodes.push_back(std::move(item));
            break;
        }
        case GEOJSON_ITEM_GEDGE: {
            const json& properties = feature.at(PropertiesKey);
            GraphEdge item;
            item.uuid = read::string(properties.at(UuidKey));
            item.from = read::string(properties.at(FromKey));
            item.to = read::string(properties.at(ToKey));
            // The geometry kind is not checked: the coordinates are read as a plain list of
            // positions, the form a LineString has.
            const json::array_t& positions = read::array(coordinatesOf(feature));
            item.points.reserve(positions.size());
            for (const json& p : positions) {
                item.points.push_back(position(p));
            }
            m_graphEdges.push_back(std::move(item));
            break;
        }
        case GEOJSON_ITEM_NONE:
            warn("[[WARNING]] : Unknown Geojson::Item met during parse-stage.\n", &feature);
            break;
        }
    }
}

void Geojson::readLayerNames() {
    m_layerNames.clear();
    m_layerCount = 0;
    // find() answers end() for a document that is not an object.
    const auto names = m_document->find(LayerNameKey);
    if (names == m_document->end()) {
        warn("[[WARNING]]: No \"layerName\" object in geojson", nullptr);
        return;
    }
    // Starting at -1 makes the count 0 when no entry is accepted.
    std::int32_t highest = -1;
    std::size_t refused = 0;
    const json* firstRefused = nullptr;
    const std::string* firstRefusedName = nullptr;
    for (const auto& [name, value] : read::object(*names)) {
        const std::int32_t index = read::int32(value);
        // Out-of-range indices would size the per-layer work of the conversion: refuse them.
        if (index < 0 || index > MaxLayerIndex) {
            // The count is raised after the test, so just the first refused entry is remembered.
            // The pointers lead into m_document, which does not change during this method.
            if (refused++ == 0) {
                firstRefused = &value;
                firstRefusedName = &name;
            }
            continue;
        }
        m_layerNames[index] = name;
        highest = std::max(highest, index);
    }
    // The count covers gaps: accepted indices 0 and 4 give 5, so it is an upper limit for indices
    // and not the number of names.
    m_layerCount = highest + 1;
    if (refused > 0) {
        // Rebuilds the first refused entry as an object with one member, so the log shows name and
        // value together. All refusals share this one message.
        const json first = {{*firstRefusedName, *firstRefused}};
        warn("[[WARNING]] : layerName index outside 0 to " + std::to_string(MaxLayerIndex) +
                 ", entries ignored: " + std::to_string(refused) + ", first: ",
             &first);
    }
}

} // namespace g2g
