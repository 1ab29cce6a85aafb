// The GeoJSON writers: the two collection writers and the five feature writers.
#include "studio/document/GeoJSONRecords.h"

#include "studio/document/AnnotationItem.h"
#include "studio/document/ExporterGeoJSON.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ItemNode.h"
#include "studio/document/Layer.h"
#include "studio/document/LocaleString.h"
#include "studio/document/POIItem.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/SerializerRegistry.h"
#include "studio/document/Stage.h"

#include "Tulm/Coord/CRS.h"
#include "Tulm/Coord/CRSTransformer.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

namespace Tulm::Studio::IntegrationUI {

using nlohmann::ordered_json;
using Tulm::Impl::Feature;
using Tulm::Impl::GeometryKind;
using Options = ExporterGeoJSON::Options;

namespace {

// Both sides of a conversion use east, north order, so x and -z can go in and X, Y come out
// whatever axis order the CRS itself defines.
constexpr int EastNorth = Tulm::Coord::CRSTransformer::SourceEastNorth | Tulm::Coord::CRSTransformer::TargetEastNorth;

// The comparison is exact: a matrix that is off by a rounding error counts as a transform and
// simply takes the multiplication in position2D.
bool isIdentity(const mat4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (m[c][r] != (c == r ? 1.0 : 0.0)) {
                return false;
            }
        }
    }
    return true;
}

// The positions of one feature. A position that does not convert (out of the CRS's range, or not finite) marks
// the feature failed: it is left out, and the export counts it, rather than writing a made-up point.
class PositionWriter {
public:
    // The matrix is tested once per feature, not once per position. The options are held by
    // reference and must outlive the writer.
    explicit PositionWriter(const Options& options) : options(options), transformed(!isIdentity(options.transform)) {}

    // [x, -z], or the output CRS's (X, Y).
    ordered_json position2D(double3 p) {
        if (transformed) {
            // The divide by w makes a projective matrix work too. A w of 0 gives infinities or
            // NaN, which convert's finite checks are there to catch.
            const double4 q = options.transform * double4(p, 1.0);
            p = q.xyz / q.w;
        }
        double x = p.x;
        // North is -z in the world frame. With no transform and no transformer, (3, 5, -7) is
        // written as [3, 7].
        double y = -p.z;
        convert(x, y);
        return ordered_json::array({x, y});
    }

    // [x, -z, y], or [X, Y, y]; annotation corners are not moved by the transform.
    ordered_json position3D(const double3& p) {
        double x = p.x;
        double y = -p.z;
        convert(x, y);
        // The height bypasses the CRS conversion and is only checked for being finite. Without a
        // transformer, (3, 5, -7) becomes [3, 7, 5].
        const double height = finiteOrFail(p.y);
        return ordered_json::array({x, y, height});
    }

    // Once set, this stays set, so each feature needs its own PositionWriter, and the flag is read
    // after its last position.
    bool failed = false;

private:
    void convert(double& x, double& y) {
        if (options.transformer) {
            double outX = 0.0;
            double outY = 0.0;
            if (!options.transformer->forward2D(outX, outY, EastNorth, x, y)) {
                failed = true;
                // The zeros only keep the value numeric until the feature writer sees `failed` and
                // rejects the whole feature.
                x = y = 0.0;
                return;
            }
            x = outX;
            y = outY;
        }
        // Positions that skipped the transformer are checked here as well, along with results the
        // transformer reported as good.
        x = finiteOrFail(x);
        y = finiteOrFail(y);
    }

    double finiteOrFail(double value) {
        if (std::isfinite(value)) {
            return value;
        }
        // JSON has no NaN or infinity, and nlohmann would print such a number as null, so the
        // feature is failed instead.
        failed = true;
        return 0.0;
    }

    const Options& options;
    const bool transformed;
};

const Options* exportOptions(const void* options) {
    // The pointer's type cannot be checked: callers must pass an ExporterGeoJSON::Options. A null
    // stays null, which the writers test for.
    return static_cast<const Options*>(options);
}

// "mid", with "uuid" beside it for the uuid form.
void writeIdentifier(const Identifiable& object, ordered_json& properties, const Options& options) {
    // The serial number takes the place of the id in "mid". The uuid form keeps the id there, yet
    // referenceValue then writes uuid text, so references in that form match "uuid", not "mid".
    if (options.identifierType == ExporterGeoJSON::SerialNumber) {
        properties["mid"] = options.serialNumber(object);
        return;
    }
    properties["mid"] = object.id;
    if (options.identifierType == ExporterGeoJSON::UUID) {
        properties["uuid"] = uuidToBase64(object.uuid);
    }
}

// A reference to another object: its id, uuid text or serial number; -1 or "" for none or a removed target.
ordered_json referenceValue(const Identifiable* target, const Options& options) {
    // This is settled first so that no branch below dereferences a null target. The "none" value
    // keeps the JSON type of its form: a string for uuids, a number for the other two.
    const bool none = !target || target->isRemoved();
    switch (options.identifierType) {
    case ExporterGeoJSON::UUID:
        return none ? std::string() : uuidToBase64(target->uuid);
    case ExporterGeoJSON::SerialNumber:
        return none ? -1 : options.serialNumber(*target);
    default:
        return none ? -1 : target->id;
    }
}

double number(float value) {
    // A weight that is not finite becomes 0 and leaves the feature valid, unlike a position that
    // is not finite, which fails it.
    return std::isfinite(value) ? static_cast<double>(value) : 0.0;
}

int32_t layerOrder(const Item& item) {
    return item.layer() ? item.layer()->orderNumber : 0;
}

// The closed ring of the segment's vertices.
ordered_json ring(const Feature& feature, const Feature::Segment& segment, PositionWriter& positions) {
    ordered_json out = ordered_json::array();
    // Segment offsets index the feature's shared vertex list, so the caller must have checked
    // segmentsInBounds first.
    for (int32_t i = 0; i < segment.count; ++i) {
        out.push_back(positions.position2D(feature.vertices[size_t(segment.offset + i)]));
    }
    // GeoJSON rings repeat their first position at the end: 4 vertices give 5 positions. An empty
    // segment has no front to repeat and stays an empty array.
    if (segment.count > 0) {
        out.push_back(out.front());
    }
    return out;
}

// The outer ring, then every segment naming it as parent, in segment order.
ordered_json polygon(const Feature& feature, size_t outer, PositionWriter& positions) {
    ordered_json out = ordered_json::array();
    out.push_back(ring(feature, feature.segments[outer], positions));
    // Parents are indices into the same segment list. With parents -1, 0, -1, 0, 2, outer 0
    // collects rings 0, 1 and 3, and outer 2 collects rings 2 and 4.
    for (size_t s = 0; s < feature.segments.size(); ++s) {
        if (feature.segments[s].parent == int32_t(outer)) {
            out.push_back(ring(feature, feature.segments[s], positions));
        }
    }
    return out;
}

void writeGeometryCoordinates(const Feature& feature, ordered_json& geometry, PositionWriter& positions) {
    ordered_json& coordinates = geometry["coordinates"] = ordered_json::array();
    // A record whose segments do not lie within its vertices has no shape that can be written.
    const GeometryKind kind = feature.segmentsInBounds() ? feature.geometryKind() : GeometryKind::None;
    switch (kind) {
    case GeometryKind::Point:
        coordinates = positions.position2D(feature.vertices[0]);
        break;
    // Both kinds are one flat list of positions, so the segments are not consulted; only the
    // "type" tells them apart.
    case GeometryKind::MultiPoint:
    case GeometryKind::LineString:
        for (const auto& v : feature.vertices) {
            coordinates.push_back(positions.position2D(v));
        }
        break;
    case GeometryKind::MultiLineString:
        // Each segment becomes a line of its own, left open, where ring would repeat the first
        // position.
        for (const auto& segment : feature.segments) {
            ordered_json line = ordered_json::array();
            for (int32_t i = 0; i < segment.count; ++i) {
                line.push_back(positions.position2D(feature.vertices[size_t(segment.offset + i)]));
            }
            coordinates.push_back(std::move(line));
        }
        break;
    case GeometryKind::Polygon:
    case GeometryKind::MultiPolygon:
        for (size_t s = 0; s < feature.segments.size(); ++s) {
            // Segments with a parent are holes, which polygon has already gathered or will gather
            // under their outer ring.
            if (feature.segments[s].parent != -1) {
                continue;
            }
            // A Polygon is a list of rings, so the first outer ring fills the coordinates and ends
            // the loop. A MultiPolygon is nested one level deeper: parents -1, 0, -1 give [[r0,
            // r1], [r2]].
            if (kind == GeometryKind::Polygon) {
                coordinates = polygon(feature, s, positions);
                break;
            }
            coordinates.push_back(polygon(feature, s, positions));
        }
        break;
    case GeometryKind::None:
        return;
    }
    // The type goes in last because ordered_json keeps its members in a vector: adding one may
    // move "coordinates" while the reference to it is still in use.
    geometry["type"] = Tulm::Impl::geometryKindName(kind);
}

// The first POI linked to the geometry, in the registry's set order.
const POIItem* linkedPOI(const GeometryItem& item) {
    const Project* project = item.project();
    if (!project) {
        return nullptr;
    }
    // The registry is only reachable through a non-const Project; the cast serves a lookup and
    // changes nothing here.
    const auto* dependents = const_cast<Project*>(project)->linkRegistry().dependentsOf(&item);
    if (!dependents) {
        return nullptr;
    }
    for (const Identifiable* dependent : *dependents) {
        // Graph nodes anchored to the geometry are dependents as well, so the list has to be
        // filtered for POIs.
        if (dependent && dependent->isPOIItem()) {
            return dependent->asPOIItem();
        }
    }
    return nullptr;
}

// The feature object with its geometry and an empty properties object, replacing what the value held.
ordered_json& beginFeature(ordered_json& json) {
    json = ordered_json::object();
    json["type"] = "Feature";
    json["geometry"] = ordered_json::object();
    // Properties is the last member added, so the returned reference holds as long as callers add
    // nothing more to the feature object. They only look up "geometry", which already exists.
    return json["properties"] = ordered_json::object();
}

// The item's writer of its run-time class, whose filled value joins "features"; skipped without one.
void dispatchItem(const Item& item, ordered_json& features, const void* options) {
    // Layer merely lends its key function here; the type being looked up is the item's own
    // run-time class.
    SerializerBase* writer = findSerializerEntry(GeoJSONSerializer<Layer>::key(item.typeInfo()));
    if (!writer) {
        return;
    }
    ordered_json feature;
    // The writer needs the address of the complete object, which can differ from the Item pointer.
    // When it returns false, the partly filled feature is dropped with the local value.
    if (writer->serialize(mostDerived(&item), &feature, options)) {
        features.push_back(std::move(feature));
    }
}

void writeLayerItems(const Layer& layer, ordered_json& json, const void* options) {
    ordered_json& features = json["features"];
    // An existing array is kept and appended to, so several layers can be written into one
    // document.
    if (!features.is_array()) {
        features = ordered_json::array();
    }
    for (const Item* item : layer.items) {
        // The test precedes the dereference, and items that are not alive leave no trace in the
        // file.
        if (Statable::checkAlive(item)) {
            dispatchItem(*item, features, options);
        }
    }
}

ordered_json layerEntry(const Layer& layer) {
    // nlohmann reads a list of two-element lists that each start with a string as an object, so
    // this gives {"name": ..., "hint": ...} and not nested arrays.
    return {{"name", layer.displayName()}, {"hint", layer.hint}};
}

// The header every collection writer starts with.
void writeHeader(ordered_json& json, const Options& options) {
    // Members already in the object survive, so a collection can be written on top of an earlier
    // one: "type" and "features" are kept, while "version", and "crs" when there is a target, are
    // set again.
    if (!json.is_object()) {
        json = ordered_json::object();
    }
    if (!json.contains("type")) {
        json["type"] = "FeatureCollection";
    }
    if (options.transformer && options.transformer->target()) {
        const Tulm::Coord::CRS* target = options.transformer->target();
        // The name is the urn of the target's normalized CRS where it has one, otherwise the
        // target's own.
        const Tulm::Coord::CRS* named = target->normalized ? target->normalized : target;
        json["crs"] = {{"type", "name"}, {"properties", {{"name", named->urn}}}};
    }
    if (!json.contains("features")) {
        json["features"] = ordered_json::array();
    }
    json["version"] = 2;
}

} // namespace

bool Record<GeometryItem, GeoJSONDialect>::write(const GeometryItem& item, ordered_json& json, const void* options) {
    const Options* o = exportOptions(options);
    // Refusing before beginFeature leaves the caller's value untouched and does not count as a
    // failed feature.
    if (!o || !item.shape()) {
        return false;
    }
    PositionWriter positions(*o);
    ordered_json& properties = beginFeature(json);
    writeGeometryCoordinates(item.shape()->feature, json["geometry"], positions);
    // The "type" property tells the feature classes apart: 0 geometry, 1 POI, 2 graph node, 3
    // graph edge, 4 annotation.
    properties["type"] = 0;
    properties["order"] = item.orderNumber;
    properties["layer"] = layerOrder(item);
    writeIdentifier(item, properties, *o);
    if (!item.name.empty()) {
        properties["name"] = item.name;
    }
    ExporterGeoJSON::POICategoryCodes codes;
    // The two codes come from a linked POI's category; without such a POI, or with an unknown
    // category, both keys are absent.
    if (const POIItem* poi = linkedPOI(item); poi && ExporterGeoJSON::findPOICategory(poi->category, codes)) {
        properties["dp_code"] = codes.displayCode;
        properties["ncode"] = codes.categoryCode;
    }
    // This is tested at the end, when every position has been through the writer. The feature is
    // counted once, however many of its positions failed.
    if (positions.failed) {
        ++o->failedFeatures;
        return false;
    }
    return true;
}

bool Record<POIItem, GeoJSONDialect>::write(const POIItem& item, ordered_json& json, const void* options) {
    const Options* o = exportOptions(options);
    if (!o) {
        return false;
    }
    PositionWriter positions(*o);
    ordered_json& properties = beginFeature(json);
    json["geometry"]["type"] = "Point";
    json["geometry"]["coordinates"] = positions.position2D(item.getPositionAccurate());
    // Texts are taken in the primary locale configured at the time of the export.
    const int locale = LocaleConfig::current().primary;
    const std::string& display = item.displayText.text(locale);
    const std::string& full = item.fullText.text(locale);
    const Layer* layer = item.layer();
    properties["type"] = 1;
    properties["stage"] = layer && layer->stage ? layer->stage->name : std::string();
    properties["layer"] = layerOrder(item);
    properties["order"] = item.orderNumber;
    properties["name_dp"] = display;
    // A POI without a full text repeats its display text, so "name_full" is empty only when both
    // are.
    properties["name_full"] = full.empty() ? display : full;
    ExporterGeoJSON::POICategoryCodes codes;
    // A failed lookup resets the codes, because both keys are written for every POI, unlike in the
    // geometry writer.
    if (!ExporterGeoJSON::findPOICategory(item.category, codes)) {
        codes = {};
    }
    properties["dp_code"] = codes.displayCode;
    properties["ncode"] = codes.categoryCode;
    properties["visibility"] = item.visibility;
    writeIdentifier(item, properties, *o);
    properties["geometry"] = referenceValue(item.linkedGeometry(), *o);
    if (positions.failed) {
        ++o->failedFeatures;
        return false;
    }
    return true;
}

bool Record<GraphNodeItem, GeoJSONDialect>::write(const GraphNodeItem& item, ordered_json& json, const void* options) {
    const Options* o = exportOptions(options);
    if (!o) {
        return false;
    }
    PositionWriter positions(*o);
    ordered_json& properties = beginFeature(json);
    json["geometry"]["type"] = "Point";
    json["geometry"]["coordinates"] = positions.position2D(item.getPositionAccurate());
    properties["type"] = 2;
    properties["transitType"] = item.transitType;
    properties["weight"] = number(item.weight);
    // The empty array goes in now to fix its place in the key order; it is filled after the last
    // property has been added.
    properties["joints"] = ordered_json::array();
    writeIdentifier(item, properties, *o);
    properties["geometry"] = referenceValue(item.linkedGeometry(), *o);
    // Looked up only now: adding members moves the ones already in the object.
    ordered_json& joints = properties["joints"];
    // Each joint to a living node becomes a pair: weight 2.5 to the node with id 17 gives [17,
    // 2.5] in the id form.
    for (const auto& [other, weight] : item.joints) {
        if (other && other->isAlive()) {
            // Serial numbers pair like the other two forms: [serial number, weight].
            joints.push_back({referenceValue(other, *o), number(weight)});
        }
    }
    if (positions.failed) {
        ++o->failedFeatures;
        return false;
    }
    return true;
}

bool Record<GraphEdgeItem, GeoJSONDialect>::write(const GraphEdgeItem& item, ordered_json& json, const void* options) {
    const Options* o = exportOptions(options);
    // An edge without both ends has no line to write.
    if (!o || !item.from || !item.to) {
        return false;
    }
    PositionWriter positions(*o);
    ordered_json& properties = beginFeature(json);
    json["geometry"]["type"] = "LineString";
    // The line runs from `from` to `to`, the same direction that the first of the two weights
    // describes.
    json["geometry"]["coordinates"] = ordered_json::array(
        {positions.position2D(item.from->getPositionAccurate()), positions.position2D(item.to->getPositionAccurate())});
    properties["type"] = 3;
    // The order is from -> to, then to -> from. A blocked direction stays -1, since number only
    // replaces values that are not finite.
    properties["weights"] = ordered_json::array({number(item.weights.x), number(item.weights.y)});
    writeIdentifier(item, properties, *o);
    properties["from"] = referenceValue(item.from, *o);
    properties["to"] = referenceValue(item.to, *o);
    if (positions.failed) {
        ++o->failedFeatures;
        return false;
    }
    return true;
}

bool Record<AnnotationItem, GeoJSONDialect>::write(const AnnotationItem& item, ordered_json& json,
                                                   const void* options) {
    const Options* o = exportOptions(options);
    if (!o) {
        return false;
    }
    // The node's box in world space; an item without a node places its content box the same way.
    const mat4 world = item.getWorldTransform();
    mat4 box;
    // In either branch, columns 0 to 2 of the box are its half axes in world space and column 3 is
    // its centre; the corner loop relies on that layout.
    if (const ItemNode* node = item.getNode()) {
        box = node->boundsMatrix(world);
    } else {
        const Box local = item.contentBounds();
        for (int i = 0; i < 3; ++i) {
            // A flat box keeps a little thickness, so its faces do not collapse: half extents (2,
            // 0, 1) are used as 2, about 0.01 and 1, in local units before the world axes scale
            // them.
            box[i] = world[i] * std::max(std::abs(local.halfExtent[i]), static_cast<double>(0.01f));
        }
        box[3] = world * double4(local.center, 1.0);
    }
    double3 corners[8];
    // Bit j of k picks the side along axis j. Corner 5 is binary 101: plus on x, minus on y, plus
    // on z. Corners 0 to 3 are therefore the -z side, and 4 to 7 the +z side.
    for (int k = 0; k < 8; ++k) {
        corners[k] = box[3].xyz;
        for (int j = 0; j < 3; ++j) {
            corners[k] += ((k >> j) & 1 ? 1.0 : -1.0) * box[j].xyz;
        }
    }
    PositionWriter positions(*o);
    ordered_json& properties = beginFeature(json);
    json["geometry"]["type"] = "MultiPolygon";
    ordered_json& coordinates = json["geometry"]["coordinates"] = ordered_json::array();
    // Corners must be given in the order around the face, each differing from the next in one bit:
    // 0, 1, 3, 2 goes round, while 0, 1, 2, 3 would cross itself. Each face becomes a polygon with
    // a single closed ring.
    auto face = [&](int a, int b, int c, int d) {
        ordered_json ring = ordered_json::array();
        for (int k : {a, b, c, d, a}) {
            ring.push_back(positions.position3D(corners[k]));
        }
        coordinates.push_back(ordered_json::array({std::move(ring)}));
    };
    switch (o->annotationPolygonType) {
    case ExporterGeoJSON::BackFace:
        face(4, 5, 7, 6);
        break;
    case ExporterGeoJSON::FrontFace:
        face(0, 1, 3, 2);
        break;
    case ExporterGeoJSON::MiddleFace:
        for (int k = 0; k < 4; ++k) {
            // Corners k and k + 4 face each other along z, so their mean lies on the middle plane.
            // Overwriting 0 to 3 is fine, as each step reads only its own pair.
            corners[k] = (corners[k] + corners[k + 4]) * 0.5;
        }
        face(0, 1, 3, 2);
        break;
    default:
        // All six sides, in the order -z, +z, -x, +x, -y, +y.
        face(0, 1, 3, 2);
        face(4, 5, 7, 6);
        face(0, 4, 6, 2);
        face(1, 5, 7, 3);
        face(0, 1, 5, 4);
        face(2, 3, 7, 6);
        break;
    }
    properties["classId"] = item.classId;
    properties["type"] = 4;
    writeIdentifier(item, properties, *o);
    if (positions.failed) {
        ++o->failedFeatures;
        return false;
    }
    return true;
}

bool Record<Layer, GeoJSONDialect>::write(const Layer& layer, ordered_json& json, const void* options) {
    const Options* o = exportOptions(options);
    if (!o) {
        return false;
    }
    writeHeader(json, *o);
    writeLayerItems(layer, json, options);
    // The two tables are inverse: a layer "Walls" with order 2 gives "layerName": {"Walls": 2} and
    // "layer": {"2": {"name": "Walls", ...}}. Layers sharing a name or an order number overwrite
    // each other's entry.
    json["layerName"][layer.displayName()] = layer.orderNumber;
    if (!json.contains("layer")) {
        json["layer"] = ordered_json::object();
    }
    json["layer"][std::to_string(layer.orderNumber)] = layerEntry(layer);
    // Features that failed do not fail the collection; they show only in the options'
    // failedFeatures count.
    return true;
}

bool Record<Stage, GeoJSONDialect>::write(const Stage& stage, ordered_json& json, const void* options) {
    const Options* o = exportOptions(options);
    if (!o) {
        return false;
    }
    writeHeader(json, *o);
    // Removed layers are walked too: their items are not alive and write nothing.
    for (const Layer* layer : stage.layers) {
        if (!layer) {
            continue;
        }
        // The features of all layers share one array; a feature's "layer" property, where it has
        // one, leads back to its layer.
        writeLayerItems(*layer, json, options);
        json["layerName"][layer->displayName()] = layer->orderNumber;
    }
    // The table is fetched only after the loop above, because adding "layerName" to the object
    // could move it and leave this reference dangling.
    ordered_json& table = json["layer"];
    for (const Layer* layer : stage.layers) {
        if (layer) {
            table[std::to_string(layer->orderNumber)] = layerEntry(*layer);
        }
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
