// The project file's records of the ten item kinds.
#include "studio/document/AnnotationItem.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ImageItem.h"
#include "studio/document/JsonRead.h"
#include "studio/document/ModelItem.h"
#include "studio/document/POIItem.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/PointCloudItem.h"
#include "studio/document/Provider.h"
#include "studio/document/RecordSupport.h"
#include "studio/document/SerializerRecords.h"
#include "studio/document/StreetViewItem.h"
#include "studio/document/VectorMapItem.h"

#include <nlohmann/json.hpp>

#include <string>

namespace Tulm::Studio::IntegrationUI {

using nlohmann::json;
using nlohmann::ordered_json;
using Tulm::Impl::Feature;

namespace {

// The pointer is a function-local static handed out by reference, so setPOIDisplayCodeLookup
// assigns the same variable that the POI writer reads. It is null until a lookup has been set.
POIDisplayCodeLookup& displayCodeLookup() {
    static POIDisplayCodeLookup lookup = nullptr;
    return lookup;
}

// T is deduced from the value and selects the record type. Callers pass out[key], which creates
// the member that is then filled in place. The value's writer gets no options.
template <typename T> void writeValue(const T& value, ordered_json& out) {
    Record<T, ProjectFileDialect>::write(value, out, nullptr);
}

// A fixed-length value under a key: absent leaves the field, anything present must read.
template <typename T> bool optionalValue(const json& record, const char* key, T& out) {
    // Json::member also gives null when the record is not an object, so that case counts as absent
    // and answers true. The value is read without a provider, so T should be a type that needs no
    // reference resolved.
    const json* value = Json::member(record, key);
    return !value || Record<T, ProjectFileDialect>::read(out, *value, nullptr, nullptr);
}

// A missing key and an unreadable value both answer false, and the caller cannot tell them apart.
template <typename T> bool requiredValue(const json& record, const char* key, T& out) {
    const json* value = Json::member(record, key);
    return value && Record<T, ProjectFileDialect>::read(out, *value, nullptr, nullptr);
}

// Answers true whatever becomes of the reference, so a missing asset does not fail the record and
// the call can stand anywhere in a reader's && chain. Without the key, item.asset keeps its value.
bool readAsset(ItemAssetable& item, const json& record, Provider* provider) {
    if (const json* value = Json::member(record, "asset")) {
        Records::readReference(item.asset, *value, provider, typeid(Asset));
    }
    return true;
}

// The position rule: written on the stage plane (y times 0, so a negative y gives -0.0), read onto (0, 0, 0).
void writePosition(const Item& item, ordered_json& out) {
    const double3 p = item.getPositionAccurate();
    writeValue(double3(p.x, p.y * 0.0, p.z), out);
}

// An absent key succeeds without calling setPosition. The value is read into a local first, so a
// failed read leaves the item's position as it was.
bool readPosition(Item& item, const json& record, const char* key) {
    const json* value = Json::member(record, key);
    if (!value) {
        return true;
    }
    double3 position(0.0);
    if (!Record<double3, ProjectFileDialect>::read(position, *value, nullptr, nullptr)) {
        return false;
    }
    item.setPosition(position);
    return true;
}

// Shared by the POI and graph node readers. An absent key keeps the present link, while a present
// one replaces it, with null if the reference does not resolve or names something that is not a
// geometry item. An unresolved link does not fail the record, and it is not deferred either.
template <typename Link> bool readLinkedGeometry(Link& item, const json& record, Provider* provider) {
    const json* value = Json::member(record, "geometry");
    if (!value) {
        return true;
    }
    Identifiable* found = Records::resolve(provider, typeid(GeometryItem), *value);
    item.setLinkedGeometry(found ? found->asGeometryItem() : nullptr);
    return true;
}

// Null means either that nothing was found or that the object found is not a graph node, so
// callers need a single test.
GraphNodeItem* resolveNode(Provider* provider, const json& value) {
    Identifiable* found = Records::resolve(provider, typeid(GraphNodeItem), value);
    return found ? found->asGraphNodeItem() : nullptr;
}

// The preference record's fourteen stored keys, each under the prefix.
void writePreference(const PointCloudPreference& p, const std::string& prefix, ordered_json& out) {
    // The dots belong to the key: with the prefix "preference.main." this writes a flat member
    // "preference.main.pointSize", not nested objects. The same names must be used in
    // readPreference.
    out[prefix + "pointSize"] = p.pointSize;
    out[prefix + "opacity"] = p.opacity;
    out[prefix + "quality"] = p.quality;
    writeValue(p.color, out[prefix + "color"]);
    writeValue(p.clipRangeX, out[prefix + "clipRangeX"]);
    writeValue(p.clipRangeY, out[prefix + "clipRangeY"]);
    writeValue(p.clipRangeZ, out[prefix + "clipRangeZ"]);
    writeValue(p.colormapRange, out[prefix + "colormapRange"]);
    out[prefix + "useOverrideColor"] = p.useOverrideColor;
    out[prefix + "useColormap"] = p.useColormap;
    out[prefix + "useDepthTest"] = p.useDepthTest;
    out[prefix + "useOverrideClipRangeY"] = p.useOverrideClipRangeY;
    out[prefix + "useRoundedPoint"] = p.useRoundedPoint;
    out[prefix + "useAdaptivePoint"] = p.useAdaptivePoint;
}

// A cloud read from a file keeps its stored ranges instead of taking them from the loaded cloud.
bool readPreference(PointCloudPreference& p, const std::string& prefix, const json& record) {
    // Returns a temporary string. Its c_str() stays valid until the end of the full expression
    // below, so the pointer may be used inside that chain but must not be kept beyond it.
    auto key = [&prefix](const char* name) { return prefix + name; };
    // The colour and the three clip ranges must be present; the other keys may be missing and then
    // leave their fields alone. The chain stops at the first failure, with the fields before it
    // already overwritten.
    const bool ok = Json::optional(record, key("pointSize").c_str(), p.pointSize) &&
                    Json::optional(record, key("opacity").c_str(), p.opacity) &&
                    Json::optional(record, key("quality").c_str(), p.quality) &&
                    requiredValue(record, key("color").c_str(), p.color) &&
                    requiredValue(record, key("clipRangeX").c_str(), p.clipRangeX) &&
                    requiredValue(record, key("clipRangeY").c_str(), p.clipRangeY) &&
                    requiredValue(record, key("clipRangeZ").c_str(), p.clipRangeZ) &&
                    optionalValue(record, key("colormapRange").c_str(), p.colormapRange) &&
                    Json::optional(record, key("useOverrideColor").c_str(), p.useOverrideColor) &&
                    Json::optional(record, key("useColormap").c_str(), p.useColormap) &&
                    Json::optional(record, key("useDepthTest").c_str(), p.useDepthTest) &&
                    Json::optional(record, key("useOverrideClipRangeY").c_str(), p.useOverrideClipRangeY) &&
                    Json::optional(record, key("useRoundedPoint").c_str(), p.useRoundedPoint) &&
                    Json::optional(record, key("useAdaptivePoint").c_str(), p.useAdaptivePoint);
    // Set even when ok is false, and done here because the flag has no key of its own in the
    // record.
    p.initFromCloud = false;
    return ok;
}

// The feature kind as the file numbers it: the lowest of the four kind bits wins.
int32_t featureTypeValue(uint32_t featureType) {
    // Value n stands for bit n - 1. A mask of 6 (binary 110) fails for value 1, matches bit 1 and
    // gives 2; the higher bit is not reported. A mask with none of the four bits gives 0.
    for (int32_t value = 1; value <= 4; ++value) {
        if (featureType & (1u << (value - 1))) {
            return value;
        }
    }
    return 0;
}

// The bit number of the lowest segment type bit from 2 to 128; 0 when none is set.
int32_t segmentTypeValue(uint32_t type) {
    // A type of 8 gives 3, and the geometry reader turns 3 back into 1 << 3 = 8. Bit 0 is not
    // tested, so a type of 1 is written as 0, which the reader's shift turns into 1 again.
    for (int32_t bit = 1; bit <= 7; ++bit) {
        if (type & (1u << bit)) {
            return bit;
        }
    }
    return 0;
}

} // namespace

// Set the lookup before writing items: POI records written while it is null get a "dpcode" of 0.
// Passing null goes back to that state.
void setPOIDisplayCodeLookup(POIDisplayCodeLookup lookup) {
    displayCodeLookup() = lookup;
}

bool Record<ModelItem, ProjectFileDialect>::write(const ModelItem& item, ordered_json& out, const void* options) {
    // The common item members are written first. ordered_json keeps insertion order, so the order
    // of the statements here is the order of keys in the file.
    Record<Item, ProjectFileDialect>::write(item, out, options);
    Records::writeReference(item.asset, out["asset"]);
    out["autoRotate"] = item.autoRotate;
    out["isShadowCaster"] = item.isShadowCaster;
    out["isShadowReceiver"] = item.isShadowReceiver;
    out["isInteractable"] = item.isInteractable;
    writeValue(item.getTransform(), out["transform"]);
    return true;
}

bool Record<ModelItem, ProjectFileDialect>::read(ModelItem& item, const json& record, Provider* provider,
                                                 void* context) {
    // The common part is read first and the chain stops at the first failure. A false answer
    // therefore leaves the item partly filled, with the earlier fields already changed. The other
    // readers built as one chain behave the same way.
    return Record<Item, ProjectFileDialect>::read(item, record, provider, context) &&
           Records::readTransform(item, record) && Json::optional(record, "autoRotate", item.autoRotate) &&
           Json::optional(record, "isShadowCaster", item.isShadowCaster) &&
           Json::optional(record, "isShadowReceiver", item.isShadowReceiver) &&
           Json::optional(record, "isInteractable", item.isInteractable) && readAsset(item, record, provider);
}

bool Record<ImageItem, ProjectFileDialect>::write(const ImageItem& item, ordered_json& out, const void* options) {
    Record<Item, ProjectFileDialect>::write(item, out, options);
    out["opacity"] = item.opacity;
    Records::writeReference(item.asset, out["asset"]);
    writeValue(item.getTransform(), out["transform"]);
    return true;
}

bool Record<ImageItem, ProjectFileDialect>::read(ImageItem& item, const json& record, Provider* provider,
                                                 void* context) {
    // Opacity and transform can fail the record, but readAsset cannot, so an image without an
    // asset still reads.
    return Record<Item, ProjectFileDialect>::read(item, record, provider, context) &&
           Json::optional(record, "opacity", item.opacity) && Records::readTransform(item, record) &&
           readAsset(item, record, provider);
}

bool Record<StreetViewItem, ProjectFileDialect>::write(const StreetViewItem& item, ordered_json& out,
                                                       const void* options) {
    Record<Item, ProjectFileDialect>::write(item, out, options);
    Records::writeReference(item.asset, out["asset"]);
    writeValue(item.getTransform(), out["transform"]);
    return true;
}

bool Record<StreetViewItem, ProjectFileDialect>::read(StreetViewItem& item, const json& record, Provider* provider,
                                                      void* context) {
    // The asset is taken before the transform is checked, so a record that fails on its transform
    // may already have changed item.asset.
    return Record<Item, ProjectFileDialect>::read(item, record, provider, context) &&
           readAsset(item, record, provider) && Records::readTransform(item, record);
}

bool Record<VectorMapItem, ProjectFileDialect>::write(const VectorMapItem& item, ordered_json& out,
                                                      const void* options) {
    Record<Item, ProjectFileDialect>::write(item, out, options);
    Records::writeReference(item.asset, out["asset"]);
    writeValue(item.color, out["color"]);
    writeValue(item.getTransform(), out["transform"]);
    return true;
}

bool Record<VectorMapItem, ProjectFileDialect>::read(VectorMapItem& item, const json& record, Provider* provider,
                                                     void* context) {
    // Unlike the opacity of an image, the colour here has no fallback: a vector map record without
    // "color" is rejected.
    return Record<Item, ProjectFileDialect>::read(item, record, provider, context) &&
           readAsset(item, record, provider) && requiredValue(record, "color", item.color) &&
           Records::readTransform(item, record);
}

bool Record<AnnotationItem, ProjectFileDialect>::write(const AnnotationItem& item, ordered_json& out,
                                                       const void* options) {
    Record<Item, ProjectFileDialect>::write(item, out, options);
    out["classId"] = item.classId;
    // The object is stored as a reference, not as a nested record, which is why the reader may
    // meet it before the object itself has been read.
    Records::writeReference(item.object, out["object"]);
    writeValue(item.color, out["color"]);
    writeValue(item.getTransform(), out["transform"]);
    return true;
}

// The annotated object may be an item whose record comes later; no item can be made on first mention without
// its class, so such a link is settled when the whole document has been read.
bool Record<AnnotationItem, ProjectFileDialect>::read(AnnotationItem& item, const json& record, Provider* provider,
                                                      void* context) {
    if (!Record<Item, ProjectFileDialect>::read(item, record, provider, context) ||
        !Json::optional(record, "classId", item.classId)) {
        return false;
    }
    if (const json* value = Json::member(record, "object")) {
        Records::readReference(item.object, *value, provider, typeid(Item));
        // Defers only when there is a provider and the reference found no target. The provider is
        // given the address of item.object, so the item must stay at the same place in memory
        // until the deferred links are settled.
        if (provider && !item.object.target()) {
            provider->defer(&item.object, Provider::parseReference(*value).uuid, typeid(Item));
        }
    }
    return requiredValue(record, "color", item.color) && Records::readTransform(item, record);
}

bool Record<PointCloudItem, ProjectFileDialect>::write(const PointCloudItem& item, ordered_json& out,
                                                       const void* options) {
    Record<Item, ProjectFileDialect>::write(item, out, options);
    Records::writeReference(item.asset, out["asset"]);
    writeValue(item.getTransform(), out["transform"]);
    // Both preference sets go into the same flat object, and the prefixes alone keep their keys
    // apart.
    writePreference(item.mainPreference, "preference.main.", out);
    writePreference(item.blueprintPreference, "preference.blueprint.", out);
    out["coordinate"] = item.coordinate;
    out["centralize"] = item.centralize;
    return true;
}

bool Record<PointCloudItem, ProjectFileDialect>::read(PointCloudItem& item, const json& record, Provider* provider,
                                                      void* context) {
    // Each readPreference call also clears initFromCloud on its own set. If the main set fails,
    // the blueprint set is not reached and keeps its old values and flag.
    return Record<Item, ProjectFileDialect>::read(item, record, provider, context) &&
           readAsset(item, record, provider) && Records::readTransform(item, record) &&
           readPreference(item.mainPreference, "preference.main.", record) &&
           readPreference(item.blueprintPreference, "preference.blueprint.", record) &&
           Json::optional(record, "coordinate", item.coordinate) &&
           Json::optional(record, "centralize", item.centralize);
}

bool Record<GeometryItem, ProjectFileDialect>::write(const GeometryItem& item, ordered_json& out, const void* options) {
    Record<Item, ProjectFileDialect>::write(item, out, options);
    // Stands in for a missing shape, so an item without one still writes a "vertices" array, left
    // empty.
    static const Feature empty;
    const Feature& feature = item.shape() ? item.shape()->feature : empty;
    // ordered_json holds its members in a vector, so adding another key to out can move them and
    // leave this reference dangling. The array must be filled before the next new key is written.
    // The same holds for "segments" below.
    ordered_json& vertices = out["vertices"] = ordered_json::array();
    for (const auto& v : feature.vertices) {
        // The height is written as 0.0 whatever the vertex holds, and a non-finite x or z becomes
        // 0 so that the number can be read again.
        vertices.push_back({Json::finite(v.x), 0.0, Json::finite(v.z)});
    }
    // A polygon with exactly one segment is the short form: leaving out "featureType" is itself
    // the signal the reader uses to rebuild the ring over all vertices.
    const bool singleRing = (feature.featureType & Tulm::Impl::FeatureType::Polygons) && feature.segments.size() == 1;
    if (!singleRing) {
        out["featureType"] = featureTypeValue(feature.featureType);
    }
    // A single segment is not stored, whatever the kind; its offset and count are lost and the
    // reader makes one segment spanning every vertex. Two or more segments are listed in full, and
    // "featureType" is then present because singleRing is false.
    if (feature.segments.size() > 1) {
        ordered_json& segments = out["segments"] = ordered_json::array();
        for (const Feature::Segment& s : feature.segments) {
            ordered_json segment = ordered_json::object();
            segment["offset"] = s.offset;
            segment["count"] = s.count;
            segment["type"] = segmentTypeValue(s.type);
            segment["parent"] = s.parent;
            segments.push_back(std::move(segment));
        }
    }
    return true;
}

// A record without "featureType" is a single-ring polygon. Segments must lie within the vertices and name a
// parent that exists, or the shape code downstream would read out of bounds.
bool Record<GeometryItem, ProjectFileDialect>::read(GeometryItem& item, const json& record, Provider* provider,
                                                    void* context) {
    // The shape must already exist on the item, since this reader fills it and does not create
    // one.
    if (!Record<Item, ProjectFileDialect>::read(item, record, provider, context) || !item.shape()) {
        return false;
    }
    Feature& feature = item.shape()->feature;
    // The old contents go before anything is checked, so a later failure leaves the shape empty or
    // half filled. Indices are cleared too because they belong to the old vertices and are not
    // stored in the record.
    feature.vertices.clear();
    feature.indices.clear();
    feature.segments.clear();
    const json* vertices = Json::member(record, "vertices");
    if (!vertices || !vertices->is_array()) {
        return false;
    }
    feature.vertices.reserve(vertices->size());
    for (const json& element : *vertices) {
        double3 v(0.0);
        if (!Record<double3, ProjectFileDialect>::read(v, element, nullptr, nullptr)) {
            return false;
        }
        feature.vertices.emplace_back(v.x, v.y, v.z);
    }
    const auto all = static_cast<int32_t>(feature.vertices.size());
    // Segment offsets and counts are 32-bit, so a larger vertex count could not be addressed. The
    // value in all is used only after this test has passed.
    if (feature.vertices.size() > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    const json* kind = Json::member(record, "featureType");
    if (!kind) {
        // On this path a "segments" member is not looked at, even if the record has one.
        feature.setKind(Tulm::Impl::FeatureType::Polygons);
        Feature::appendSegment(feature, Tulm::Impl::SegmentType::Ring, nullptr, all);
    } else {
        int32_t k = 0;
        if (!Json::readInt(*kind, k)) {
            return false;
        }
        const json* segments = Json::member(record, "segments");
        if (segments) {
            if (!segments->is_array()) {
                return false;
            }
            feature.segments.reserve(segments->size());
            for (const json& element : *segments) {
                Feature::Segment s;
                int32_t type = 0;
                // All four members are required, so one incomplete segment rejects the whole
                // record. is_object is tested first and short-circuits the rest.
                if (!element.is_object() || !Json::required(element, "offset", s.offset) ||
                    !Json::required(element, "count", s.count) || !Json::required(element, "type", type) ||
                    !Json::required(element, "parent", s.parent)) {
                    return false;
                }
                // Turns the stored bit number back into a mask, the reverse of segmentTypeValue.
                // Shifting a 32-bit value by 32 or more is undefined, so the number is cut to 0 to
                // 31 first: 3 gives 8, and 33 wraps to 1 and gives 2.
                s.type = 1u << (static_cast<uint32_t>(type) & 31u);
                feature.segments.push_back(s);
            }
        }
        static constexpr uint32_t kinds[] = {Tulm::Impl::FeatureType::Points, Tulm::Impl::FeatureType::Lines,
                                             Tulm::Impl::FeatureType::Polygons};
        // Runs parallel to kinds: the entry at k - 1 is the segment type that suits the kind at k
        // - 1, so both tables must change together.
        static constexpr uint32_t segmentTypes[] = {Tulm::Impl::SegmentType::PointSet,
                                                    Tulm::Impl::SegmentType::Polyline, Tulm::Impl::SegmentType::Ring};
        // Other numbers, such as 0 or 4, are not an error: the kind is left as it was and no
        // segment is added, though listed segments stay.
        if (k >= 1 && k <= 3) {
            feature.setKind(kinds[k - 1]);
            // Tests for the key, not for the number of segments, so an empty "segments" array
            // gives a shape without segments instead of one spanning all vertices.
            if (!segments) {
                Feature::appendSegment(feature, segmentTypes[k - 1], nullptr, all);
            }
        }
    }
    // Runs after both paths, so it covers listed segments and the one appended here.
    if (!feature.segmentsInBounds()) {
        return false;
    }
    // The vertices were put straight into the feature, so the change is marked by hand on both the
    // shape and the item. This comes last so that a rejected record sets neither mark, and |=
    // keeps marks already pending.
    item.shape()->flags |= Tulm::Plan::Object::CHANGED;
    item.pendingFlags |= GeometryItem::ShapeChanged;
    return true;
}

bool Record<POIItem, ProjectFileDialect>::write(const POIItem& item, ordered_json& out, const void* options) {
    Record<Item, ProjectFileDialect>::write(item, out, options);
    writeValue(item.fullText, out["text.full"]);
    writeValue(item.displayText, out["text.display"]);
    out["visibility"] = item.visibility;
    out["display"] = item.display;
    out["category"] = item.category;
    Records::writeReference(item.linkedGeometry(), out["geometry"]);
    writePosition(item, out["center"]);
    out["usage"] = item.usage;
    const POIDisplayCodeLookup lookup = displayCodeLookup();
    // The code is derived from the category at writing time. The reader does not take "dpcode"
    // back, so editing it in the file has no effect on the item.
    out["dpcode"] = lookup ? lookup(item.category) : 0;
    return true;
}

bool Record<POIItem, ProjectFileDialect>::read(POIItem& item, const json& record, Provider* provider, void* context) {
    // Both texts are required; the remaining members may be absent. The position comes last, so
    // setPosition is called only when all the other members have been read.
    return Record<Item, ProjectFileDialect>::read(item, record, provider, context) &&
           requiredValue(record, "text.full", item.fullText) &&
           requiredValue(record, "text.display", item.displayText) &&
           Json::optional(record, "category", item.category) && Json::optional(record, "visibility", item.visibility) &&
           Json::optional(record, "display", item.display) && readLinkedGeometry(item, record, provider) &&
           Json::optional(record, "usage", item.usage) && readPosition(item, record, "center");
}

// Joints come out in the map's bucket order, which is not stable between runs.
bool Record<GraphNodeItem, ProjectFileDialect>::write(const GraphNodeItem& item, ordered_json& out,
                                                      const void* options) {
    Record<Item, ProjectFileDialect>::write(item, out, options);
    out["weight"] = Json::finite(item.weight);
    out["transitType"] = item.transitType;
    out["transitConstraintType"] = item.transitConstraintType;
    Records::writeReference(item.linkedGeometry(), out["geometry"]);
    ordered_json& joints = out["joints"] = ordered_json::array();
    for (const auto& [other, weight] : item.joints) {
        // canJoin is asked before other is dereferenced, so a joint it refuses is left out of the
        // file without its uuid being touched.
        if (item.canJoin(other)) {
            // With an array as target, the two-element list becomes a nested [id, weight]. On an
            // object, nlohmann would take a pair starting with a string as key and value, so
            // joints must be made an array first.
            joints.push_back({uuidToBase64(other->uuid), Json::finite(weight)});
        }
    }
    writePosition(item, out["position"]);
    return true;
}

// A bare number is a joint by id with weight 1; otherwise [reference, weight]. An entry already there stays.
bool Record<GraphNodeItem, ProjectFileDialect>::read(GraphNodeItem& item, const json& record, Provider* provider,
                                                     void* context) {
    if (!Record<Item, ProjectFileDialect>::read(item, record, provider, context) ||
        !Json::optional(record, "weight", item.weight) || !Json::optional(record, "transitType", item.transitType) ||
        !Json::optional(record, "transitConstraintType", item.transitConstraintType) ||
        !readLinkedGeometry(item, record, provider)) {
        return false;
    }
    if (const json* joints = Json::member(record, "joints")) {
        if (!joints->is_array()) {
            return false;
        }
        for (const json& element : *joints) {
            GraphNodeItem* other = nullptr;
            float weight = 1.0f;
            if (element.is_number()) {
                other = resolveNode(provider, element);
            } else {
                // The order of the tests matters: element[1] may be read only once the element is
                // known to be an array of at least two. [id, 0.5] gives weight 0.5, while [id]
                // alone rejects the record.
                if (!element.is_array() || element.size() < 2 || !Json::readFloat(element[1], weight)) {
                    return false;
                }
                other = resolveNode(provider, element[0]);
            }
            // A joint whose node does not resolve is dropped and the record still succeeds.
            if (other) {
                // With the same node listed first as a bare number and then with weight 2, emplace
                // keeps the first weight, 1. The map is not cleared before reading, so earlier
                // joints also win.
                item.joints.emplace(other, weight);
            }
        }
    }
    return readPosition(item, record, "position");
}

bool Record<GraphEdgeItem, ProjectFileDialect>::write(const GraphEdgeItem& item, ordered_json& out,
                                                      const void* options) {
    Record<Item, ProjectFileDialect>::write(item, out, options);
    Records::writeReference(item.from, out["link.from"]);
    Records::writeReference(item.to, out["link.to"]);
    writeValue(item.weights, out["link.weights"]);
    return true;
}

bool Record<GraphEdgeItem, ProjectFileDialect>::read(GraphEdgeItem& item, const json& record, Provider* provider,
                                                     void* context) {
    if (!Record<Item, ProjectFileDialect>::read(item, record, provider, context)) {
        return false;
    }
    // An absent end keeps its value, while a present one that does not resolve assigns null.
    // Neither fails the record, so an edge can be read with an end missing.
    if (const json* from = Json::member(record, "link.from")) {
        item.from = resolveNode(provider, *from);
    }
    if (const json* to = Json::member(record, "link.to")) {
        item.to = resolveNode(provider, *to);
    }
    // The weights are the one member specific to edges that must be present and readable.
    return requiredValue(record, "link.weights", item.weights);
}

} // namespace Tulm::Studio::IntegrationUI
