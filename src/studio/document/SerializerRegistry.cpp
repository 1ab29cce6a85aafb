/*
 * Maps a class, its JSON types, a version and a dialect to the object that writes or reads that
 * class. The first request for either registry builds both and runs registerEntries, which enters
 * the project-file and GeoJSON classes; after that, lookups go through find and yield null for an
 * unknown key. Registration works on a registry passed in as an argument, while the lookup
 * functions go through instance(), and this split lets the tables be filled while they are still
 * being built.
 */
#include "studio/document/SerializerRegistry.h"

#include "studio/document/AnnotationItem.h"
#include "studio/document/Appendix.h"
#include "studio/document/Asset.h"
#include "studio/document/GeoJSONRecords.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ImageItem.h"
#include "studio/document/Layer.h"
#include "studio/document/LocaleString.h"
#include "studio/document/ModelItem.h"
#include "studio/document/POIItem.h"
#include "studio/document/PointCloudItem.h"
#include "studio/document/Project.h"
#include "studio/document/Provider.h"
#include "studio/document/SerializerRecords.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/StreetViewItem.h"
#include "studio/document/VectorMapItem.h"

#include <nlohmann/json.hpp>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Mixes one more value into a running hash, and the order of the calls counts. The constant makes
// zeros matter too: folding 0 into 0 gives 0x9e3779b9, not 0. Overflow simply wraps, as the
// arithmetic is unsigned.
uint64_t fold(uint64_t h, uint64_t v) {
    return h ^ ((h << 6) + (h >> 2) + 0x9e3779b9u + v);
}

// Extends the sign, so a negative number has a fixed 64-bit form: -1 becomes 0xFFFFFFFFFFFFFFFF
// and 1 stays 1.
uint64_t widen(int value) {
    return static_cast<uint64_t>(static_cast<int64_t>(value));
}

// Enters the writer and the reader of a class together, so a class on the list below can be both
// saved and loaded.
template <typename T> void registerProjectEntries(SerializerRegistry& writers, DeserializerRegistry& readers) {
    ProjectSerializer<T>::registerEntry(writers);
    ProjectDeserializer<T>::registerEntry(readers);
}

// Every writer and reader of the program. It works on the registries being built and must not ask for their
// instances. The expansions' classes join this list as they are built.
void registerEntries(SerializerRegistry& writers, DeserializerRegistry& readers) {
    // The 29 classes here are those declared in SerializerRecords.h. A class added there needs its
    // line here as well, or findProjectWriter and findProjectReader return null for it.
    registerProjectEntries<float2>(writers, readers);
    registerProjectEntries<float3>(writers, readers);
    registerProjectEntries<float4>(writers, readers);
    registerProjectEntries<mat4f>(writers, readers);
    registerProjectEntries<double2>(writers, readers);
    registerProjectEntries<double3>(writers, readers);
    registerProjectEntries<double4>(writers, readers);
    registerProjectEntries<mat4>(writers, readers);
    registerProjectEntries<LocaleConfig>(writers, readers);
    registerProjectEntries<LocaleString>(writers, readers);
    registerProjectEntries<Statable>(writers, readers);
    registerProjectEntries<Appendix>(writers, readers);
    registerProjectEntries<Identifiable>(writers, readers);
    registerProjectEntries<Item>(writers, readers);
    registerProjectEntries<Asset>(writers, readers);
    registerProjectEntries<ModelItem>(writers, readers);
    registerProjectEntries<PointCloudItem>(writers, readers);
    registerProjectEntries<ImageItem>(writers, readers);
    registerProjectEntries<StreetViewItem>(writers, readers);
    registerProjectEntries<VectorMapItem>(writers, readers);
    registerProjectEntries<GeometryItem>(writers, readers);
    registerProjectEntries<POIItem>(writers, readers);
    registerProjectEntries<GraphNodeItem>(writers, readers);
    registerProjectEntries<GraphEdgeItem>(writers, readers);
    registerProjectEntries<AnnotationItem>(writers, readers);
    registerProjectEntries<Layer>(writers, readers);
    registerProjectEntries<Stage>(writers, readers);
    registerProjectEntries<StageGroup>(writers, readers);
    registerProjectEntries<Project>(writers, readers);
    // GeoJSON is not symmetric: five item classes, layers and stages have a writer, but only
    // layers and stages have a reader. Asking for a GeoJSON reader of a POIItem therefore finds
    // nothing.
    GeoJSONSerializer<GeometryItem>::registerEntry(writers);
    GeoJSONSerializer<POIItem>::registerEntry(writers);
    GeoJSONSerializer<GraphNodeItem>::registerEntry(writers);
    GeoJSONSerializer<GraphEdgeItem>::registerEntry(writers);
    GeoJSONSerializer<AnnotationItem>::registerEntry(writers);
    GeoJSONSerializer<Layer>::registerEntry(writers);
    GeoJSONSerializer<Stage>::registerEntry(writers);
    GeoJSONDeserializer<Layer>::registerEntry(readers);
    GeoJSONDeserializer<Stage>::registerEntry(readers);
}

} // namespace

// Both registries, built together and filled once, whichever is asked for first. They hold their entries for the
// life of the process and are never destroyed, so an object torn down at exit still finds its entry and the
// entries stay reachable.
class SerializerRegistries {
public:
    static SerializerRegistries& instance() {
        static SerializerRegistries& both = *new SerializerRegistries;
        // Runs once, after `both` is complete; the comma expression only gives the static a value
        // to hold. The members are passed in directly because a call to instance() from inside
        // registerEntries would re-enter this initialization, which C++ leaves undefined.
        [[maybe_unused]] static const bool filled = (registerEntries(both.writers, both.readers), true);
        return both;
    }

    SerializerRegistry writers;
    DeserializerRegistry readers;
};

namespace {

// Builds (and so fills) the registries before main; a static library keeps this file whenever anything looks an
// entry up, and with it this initializer.
[[maybe_unused]] const SerializerRegistries& serializersRegisteredAtStart = SerializerRegistries::instance();

} // namespace

// Hashes each type through hash_code and not through its pointer, because one type can have
// several type_info objects at different addresses and they must all hash alike. The key's type
// pointers must not be null.
size_t SerializerKeyHash::operator()(const SerializerKey& key) const {
    uint64_t h = key.object->hash_code();
    h = fold(h, key.json->hash_code());
    h = fold(h, widen(key.version));
    h = fold(h, widen(key.dialect));
    return static_cast<size_t>(h);
}

// Readers also depend on the provider type, so it is folded in between the JSON type and the
// version.
size_t SerializerKeyHash::operator()(const DeserializerKey& key) const {
    uint64_t h = key.object->hash_code();
    h = fold(h, key.json->hash_code());
    h = fold(h, key.provider->hash_code());
    h = fold(h, widen(key.version));
    h = fold(h, widen(key.dialect));
    return static_cast<size_t>(h);
}

// Keeps at least half of the buckets free. The 29 project-file writers alone need 58, so the map
// outgrows its first 16 while it is being filled. The values are pointers, so growing never moves
// an entry object.
SerializerRegistry::SerializerRegistry() : entries(16) {
    entries.max_load_factor(0.5f);
}

DeserializerRegistry::DeserializerRegistry() : entries(16) {
    entries.max_load_factor(0.5f);
}

// A call from another file's static initializer already gets a filled registry, whichever file is
// initialized first.
SerializerRegistry& SerializerRegistry::instance() {
    return SerializerRegistries::instance().writers;
}

DeserializerRegistry& DeserializerRegistry::instance() {
    return SerializerRegistries::instance().readers;
}

SerializerBase* SerializerRegistry::find(const SerializerKey& key) const {
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : it->second;
}

// An occupied key keeps its entry. Inserting A under a free key returns A and true; inserting B
// under the same key then returns A and false, and B is not stored, so it remains the caller's.
std::pair<SerializerBase*, bool> SerializerRegistry::insert(const SerializerKey& key, SerializerBase* entry) {
    auto [it, inserted] = entries.emplace(key, entry);
    return {it->second, inserted};
}

DeserializerBase* DeserializerRegistry::find(const DeserializerKey& key) const {
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : it->second;
}

std::pair<DeserializerBase*, bool> DeserializerRegistry::insert(const DeserializerKey& key, DeserializerBase* entry) {
    auto [it, inserted] = entries.emplace(key, entry);
    return {it->second, inserted};
}

SerializerRegistry& serializerRegistry() {
    return SerializerRegistry::instance();
}

DeserializerRegistry& deserializerRegistry() {
    return DeserializerRegistry::instance();
}

SerializerBase* findSerializerEntry(const SerializerKey& key) {
    return SerializerRegistry::instance().find(key);
}

DeserializerBase* findDeserializerEntry(const DeserializerKey& key) {
    return DeserializerRegistry::instance().find(key);
}

// Calls `make` only when the key is free, so registering twice creates no second object. The
// result is the entry that now holds the key, which may come from an earlier registration.
SerializerBase* registerSerializerEntry(SerializerRegistry& registry, const SerializerKey& key,
                                        SerializerBase* (*make)()) {
    if (SerializerBase* found = registry.find(key)) {
        return found;
    }
    return registry.insert(key, make()).first;
}

DeserializerBase* registerDeserializerEntry(DeserializerRegistry& registry, const DeserializerKey& key,
                                            DeserializerBase* (*make)()) {
    if (DeserializerBase* found = registry.find(key)) {
        return found;
    }
    return registry.insert(key, make()).first;
}

// Writers are keyed by ordered_json, which keeps object keys in the order they were written,
// whereas readers are keyed by plain json. The JSON type is part of the key, so an entry made for
// the other one is not found.
SerializerBase* findWriter(const std::type_info& type, int version, int dialect) {
    return findSerializerEntry({&type, &typeid(nlohmann::ordered_json), version, dialect});
}

DeserializerBase* findReader(const std::type_info& type, int version, int dialect) {
    return findDeserializerEntry({&type, &typeid(nlohmann::json), &typeid(Provider), version, dialect});
}

// The type has to match exactly and there is no fallback to a base class: typeid(Item) gives the
// writer of Item even when the object is a ModelItem.
SerializerBase* findProjectWriter(const std::type_info& type) {
    return findWriter(type, FormatVersion, ProjectFileDialect);
}

DeserializerBase* findProjectReader(const std::type_info& type) {
    return findReader(type, FormatVersion, ProjectFileDialect);
}

} // namespace Tulm::Studio::IntegrationUI
