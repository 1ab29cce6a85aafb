// The GeoJSON readers: a layer reads every feature of the document that its type takes into new items.
#include "studio/document/GeoJSONRecords.h"

#include "studio/document/GeometryItem.h"
#include "studio/document/GeometryParameterMap.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/POIParameterMap.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Provider.h"
#include "studio/document/Stage.h"

#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <tsl/robin_set.h>

namespace Tulm::Studio::IntegrationUI {

using nlohmann::json;

namespace {

// What the provider resolves: the feature's own "uuid" and "id", or the properties' uuid in their place. Only those
// members are copied, not the feature.
json referenceOf(const json& feature, const std::string& uuid) {
    // The properties' uuid takes precedence; the feature's own members are then not looked at.
    if (!uuid.empty()) {
        return json{{"uuid", uuid}};
    }
    json reference = json::object();
    if (feature.is_object()) {
        for (const char* key : {"uuid", "id"}) {
            // Arrays and objects are left out, while a null counts as primitive and is copied. A
            // feature with neither key gives an empty object.
            if (auto it = feature.find(key); it != feature.end() && it->is_primitive()) {
                reference[key] = *it;
            }
        }
    }
    return reference;
}

// One read of one layer. Each feature is first parsed by a parameter map, then gets an item from
// the provider, is filled in and finally appended. `placed` remembers the items of this read only,
// so a reader is made anew for each call.
class LayerReader {
public:
    LayerReader(Layer& layer, Provider* provider, GeoJSONReadContext& context)
        : layer(layer), provider(provider), context(context), geometries(context.transformer),
          pois(context.transformer) {}

    void read(const json& features) {
        for (size_t i = 0; i < features.size(); ++i) {
            const json& feature = features[i];
            switch (layer.layerType) {
            case LayerType::General:
                // Geometry is tried first. A feature that was taken but skipped also answers true,
                // so it is not tried again as a point and is counted only once.
                if (!readGeometry(feature, i)) {
                    readPOI(feature, i);
                }
                break;
            case LayerType::Shape:
                readGeometry(feature, i);
                break;
            case LayerType::Symbol:
                readPOI(feature, i);
                break;
            // Layers of other types read nothing, and their features are not counted as skipped.
            default:
                break;
            }
        }
    }

private:
    // Whether the feature was taken as a geometry (read or skipped as unreadable).
    bool readGeometry(const json& feature, size_t index) {
        if (!geometries.acceptFeature(feature)) {
            if (geometries.malformed) {
                skip(index, "not a geometry feature of the right JSON types");
                return true;
            }
            // Well formed but no geometry for this reader: a Shape layer passes over it without a
            // warning or a count.
            return false;
        }
        // Read into a local feature before an item is asked for, so that unreadable coordinates do
        // not leave an unused item with the provider.
        Tulm::Impl::Feature shape;
        if (!geometries.deserialize(shape)) {
            skip(index, "a position is not two numbers or does not convert");
            return true;
        }
        auto* item = asNew<GeometryItem>(feature, geometries.uuid, index);
        if (!item) {
            return true;
        }
        item->pendingFlags = 0xFFFFFFFFu;
        Tulm::Impl::Feature& target = item->shape()->feature;
        target.setKind(shape.featureType & Tulm::Impl::FeatureType::Mask);
        // Parents in `shape` count from its own first segment and have to be shifted if the target
        // already holds some. With one segment there, a hole with parent 0 gets parent 1; -1 means
        // no parent and stays.
        const int32_t base = int32_t(target.segments.size());
        for (const auto& s : shape.segments) {
            Tulm::Impl::Feature::appendSegment(target, s.type, shape.vertices.data() + s.offset, s.count);
            target.segments.back().parent = s.parent < 0 ? -1 : s.parent + base;
        }
        append(item);
        return true;
    }

    void readPOI(const json& feature, size_t index) {
        // As with geometries, only a malformed feature is reported; one that is simply no named
        // point is ignored.
        if (!pois.accept(feature)) {
            if (pois.malformed) {
                skip(index, "a named point with a name or position of the wrong JSON type");
            }
            return;
        }
        auto* item = asNew<POIItem>(feature, pois.uuid, index);
        if (!item) {
            return;
        }
        item->pendingFlags = 0xFFFFFFFFu;
        pois.apply(*item);
        append(item);
    }

    // The item the provider makes for the feature; null (the feature skipped) when it makes none or hands back
    // one this read has placed already (a uuid that two features of the file share). RFC 7946 lets features share
    // an "id": a repeated one gets a new item.
    template <typename T> T* asNew(const json& feature, const std::string& uuid, size_t index) {
        const json reference = referenceOf(feature, uuid);
        Item* item = newItem(typeid(T), reference);
        // A second try with an empty reference is made only when "id" was the sole key. If the
        // provider returns the item already placed for a second feature with "id" 7, that feature
        // gets a fresh item and `repeatedIds` grows by one. A uuid stays binding, so its repeat is
        // skipped.
        if (!item && uuid.empty() && reference.contains("id") && !reference.contains("uuid")) {
            item = newItem(typeid(T), json::object());
            context.repeatedIds += item ? 1 : 0;
        }
        if (!item) {
            skip(index, "no new item for it");
            return nullptr;
        }
        // The cast relies on `newItem` having checked the class against the same `T`.
        return static_cast<T*>(item);
    }

    Item* newItem(const std::type_info& type, const json& reference) {
        Identifiable* made = provider ? provider->resolve(type, reference) : nullptr;
        Item* item = made ? made->asItem() : nullptr;
        // The class is checked because the provider may answer a known reference with an item of
        // another kind. The `placed` test keeps one item from standing in the layer twice.
        return item && isOfClass(*item, type) && !placed.contains(item) ? item : nullptr;
    }

    // Called once the item is filled in, so the provider attaches a complete item that is already
    // in the layer. Recording it in `placed` is what lets `newItem` detect repeats.
    void append(Item* item) {
        placed.insert(item);
        layer.items.push_back(item);
        layer.pendingFlags |= Layer::ItemsChanged;
        ++context.readFeatures;
        if (provider) {
            provider->attach(item);
        }
    }

    // `index` is the feature's place in the "features" array, counted from 0.
    void skip(size_t index, const char* why) {
        ++context.skippedFeatures;
        Tulm::Logger::warn("Record<Layer, GeoJSON>::read() -> feature skipped : {}, {}", index, why);
    }

    Layer& layer;
    Provider* provider;
    GeoJSONReadContext& context;
    GeometryParameterMap geometries;
    POIParameterMap pois;
    tsl::robin_set<const Item*> placed;
};

} // namespace

bool Record<Layer, GeoJSONDialect>::read(Layer& layer, const json& json, Provider* provider, void* context) {
    // Used when the caller passes no context: the counts are then lost, and its default
    // `transformer` serves the maps. A context that is given must really be a
    // `GeoJSONReadContext`, as the cast from void cannot check it.
    GeoJSONReadContext none;
    GeoJSONReadContext& counts = context ? *static_cast<GeoJSONReadContext*>(context) : none;
    // The type is written in full because the parameter `json` hides the alias of that name.
    const nlohmann::json* features = nullptr;
    if (json.is_object()) {
        auto it = json.find("features");
        features = it == json.end() ? nullptr : &*it;
    }
    // Only a missing array fails the read as a whole. Unreadable features are skipped and counted,
    // and an empty array reads nothing; both return true.
    if (!features || !features->is_array()) {
        Tulm::Logger::fatal("Record<Layer, GeoJSON>::read() -> no \"features\" array");
        return false;
    }
    LayerReader(layer, provider, counts).read(*features);
    return true;
}

// Succeeds without looking at the document, since features become items through the layer's record
// alone.
bool Record<Stage, GeoJSONDialect>::read(Stage&, const json&, Provider*, void*) {
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
