#pragma once

#include "studio/document/Serializer.h"

#include <tsl/robin_map.h>

#include <type_traits>
#include <utility>

namespace Tulm::Studio::IntegrationUI {

class SerializerRegistries;

// The process-wide map from a writer's key to its entry. It is built, and every writer of the program entered,
// on first use, which the registry's own file brings about during static initialization. An entry already under
// a key stays: the first registration wins, and nothing is ever removed. Filled on the main thread, then only
// read, without a lock.
class SerializerRegistry {
public:
    static SerializerRegistry& instance();

    SerializerBase* find(const SerializerKey& key) const;
    // The entry now under the key and whether this call put it there.
    std::pair<SerializerBase*, bool> insert(const SerializerKey& key, SerializerBase* entry);
    size_t size() const { return entries.size(); }

private:
    friend class SerializerRegistries;
    SerializerRegistry();

    tsl::robin_map<SerializerKey, SerializerBase*, SerializerKeyHash> entries;
};

// The same for readers.
class DeserializerRegistry {
public:
    static DeserializerRegistry& instance();

    DeserializerBase* find(const DeserializerKey& key) const;
    std::pair<DeserializerBase*, bool> insert(const DeserializerKey& key, DeserializerBase* entry);
    size_t size() const { return entries.size(); }

private:
    friend class SerializerRegistries;
    DeserializerRegistry();

    tsl::robin_map<DeserializerKey, DeserializerBase*, SerializerKeyHash> entries;
};

// The project file's writer and reader of a class (plain and ordered JSON, version 1, dialect 0), or null.
SerializerBase* findProjectWriter(const std::type_info& type);
DeserializerBase* findProjectReader(const std::type_info& type);
// The writer or reader of a class with the project file's JSON types under a version and dialect, or null.
SerializerBase* findWriter(const std::type_info& type, int version, int dialect);
DeserializerBase* findReader(const std::type_info& type, int version, int dialect);

// The object's own address for an entry of its class: a pointer to a base part need not be one.
const void* mostDerived(const void* object) = delete;
template <typename T> const void* mostDerived(const T* object) {
    if constexpr (std::is_polymorphic_v<T>) {
        return object ? dynamic_cast<const void*>(object) : nullptr;
    } else {
        return object;
    }
}
template <typename T> void* mostDerived(T* object) {
    if constexpr (std::is_polymorphic_v<T>) {
        return object ? dynamic_cast<void*>(object) : nullptr;
    } else {
        return object;
    }
}

} // namespace Tulm::Studio::IntegrationUI
