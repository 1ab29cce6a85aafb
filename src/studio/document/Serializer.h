#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <typeinfo>

namespace Tulm::Studio::IntegrationUI {

class Provider;
class SerializerBase;
class DeserializerBase;
class SerializerRegistry;
class DeserializerRegistry;

// The project file's format key (version 1, dialect 0); GeoJSON is dialect 7946, the number of its RFC.
constexpr int FormatVersion = 1;
constexpr int ProjectFileDialect = 0;
constexpr int GeoJSONDialect = 7946;

// What finds a writer: the object's class, the JSON type it writes, the version and the dialect.
struct SerializerKey {
    const std::type_info* object = nullptr;
    const std::type_info* json = nullptr;
    int version = 0;
    int dialect = 0;

    bool operator==(const SerializerKey& other) const {
        return *object == *other.object && *json == *other.json && version == other.version && dialect == other.dialect;
    }
};

// What finds a reader: as for a writer, with the type of the reading pass's provider.
struct DeserializerKey {
    const std::type_info* object = nullptr;
    const std::type_info* json = nullptr;
    const std::type_info* provider = nullptr;
    int version = 0;
    int dialect = 0;

    bool operator==(const DeserializerKey& other) const {
        return *object == *other.object && *json == *other.json && *provider == *other.provider &&
               version == other.version && dialect == other.dialect;
    }
};

// The type hash codes and ints of a key folded one after another (h ^= (h << 6) + (h >> 2) + 0x9e3779b9 + v).
struct SerializerKeyHash {
    size_t operator()(const SerializerKey& key) const;
    size_t operator()(const DeserializerKey& key) const;
};

// A writer of one class into one JSON type and dialect. Entries are stateless and live until exit; they find one
// another through the registry, so a writer can hand an object whose class it only knows at run time to that
// class's writer. Main thread only.
class SerializerBase {
public:
    // `object` points to an object of the entry's class and `json` to a value of its JSON type. False, writing
    // nothing, when either is null.
    virtual bool serialize(const void* object, void* json, const void* options) const = 0;
    // The writer of the same class and JSON type under another version and dialect, or null.
    virtual SerializerBase* findSibling(int version, int dialect) const = 0;
    // The writer of another class with the same JSON type, or null.
    virtual SerializerBase* findForType(const std::type_info& type, int version, int dialect) const = 0;

protected:
    ~SerializerBase() = default;
};

// A reader of one class from one JSON type and dialect, in a reading pass with a provider. As the writers.
class DeserializerBase {
public:
    // `object` points to an object of the entry's class and `json` to a value of its JSON type. False when either
    // is null or the record does not read.
    virtual bool deserialize(void* object, const void* json, Provider* provider, void* context) const = 0;
    virtual DeserializerBase* findSibling(int version, int dialect) const = 0;
    virtual DeserializerBase* findForType(const std::type_info& type, int version, int dialect) const = 0;

protected:
    ~DeserializerBase() = default;
};

// The code of a class's records in one dialect. Each class specialises it (SerializerRecords.h) with
//   static bool write(const T&, nlohmann::ordered_json&, const void* options);
//   static bool read(T&, const nlohmann::json&, Provider*, void* context);
// which the entries call once the pointers are checked; a derived record calls its base's directly.
template <typename T, int Dialect> struct Record;

// The registries' look-ups, for the entries below (SerializerRegistry.h has the registries themselves).
SerializerBase* findSerializerEntry(const SerializerKey& key);
DeserializerBase* findDeserializerEntry(const DeserializerKey& key);
SerializerBase* registerSerializerEntry(SerializerRegistry& registry, const SerializerKey& key,
                                        SerializerBase* (*make)());
DeserializerBase* registerDeserializerEntry(DeserializerRegistry& registry, const DeserializerKey& key,
                                            DeserializerBase* (*make)());
SerializerRegistry& serializerRegistry();
DeserializerRegistry& deserializerRegistry();

template <typename T, typename Json, int Version, int Dialect> class Serializer final : public SerializerBase {
public:
    static SerializerKey key(const std::type_info& type = typeid(T), int version = Version, int dialect = Dialect) {
        return {&type, &typeid(Json), version, dialect};
    }

    bool serialize(const void* object, void* json, const void* options) const override {
        if (!object || !json) {
            return false;
        }
        return Record<T, Dialect>::write(*static_cast<const T*>(object), *static_cast<Json*>(json), options);
    }
    SerializerBase* findSibling(int version, int dialect) const override {
        return findSerializerEntry(key(typeid(T), version, dialect));
    }
    SerializerBase* findForType(const std::type_info& type, int version, int dialect) const override {
        return findSerializerEntry(key(type, version, dialect));
    }

    // The entry registered under this class's key; made and entered on the first call.
    static SerializerBase* registerEntry(SerializerRegistry& registry = serializerRegistry()) {
        return registerSerializerEntry(registry, key(), [] { return static_cast<SerializerBase*>(new Serializer()); });
    }
};

template <typename T, typename Json, int Version, int Dialect, typename ProviderType>
class Deserializer final : public DeserializerBase {
public:
    static DeserializerKey key(const std::type_info& type = typeid(T), int version = Version, int dialect = Dialect) {
        return {&type, &typeid(Json), &typeid(ProviderType), version, dialect};
    }

    bool deserialize(void* object, const void* json, Provider* provider, void* context) const override {
        if (!object || !json) {
            return false;
        }
        return Record<T, Dialect>::read(*static_cast<T*>(object), *static_cast<const Json*>(json), provider, context);
    }
    DeserializerBase* findSibling(int version, int dialect) const override {
        return findDeserializerEntry(key(typeid(T), version, dialect));
    }
    DeserializerBase* findForType(const std::type_info& type, int version, int dialect) const override {
        return findDeserializerEntry(key(type, version, dialect));
    }

    static DeserializerBase* registerEntry(DeserializerRegistry& registry = deserializerRegistry()) {
        return registerDeserializerEntry(registry, key(),
                                         [] { return static_cast<DeserializerBase*>(new Deserializer()); });
    }
};

// The project file's writer and reader of a class.
template <typename T>
using ProjectSerializer = Serializer<T, nlohmann::ordered_json, FormatVersion, ProjectFileDialect>;
template <typename T>
using ProjectDeserializer = Deserializer<T, nlohmann::json, FormatVersion, ProjectFileDialect, Provider>;

} // namespace Tulm::Studio::IntegrationUI
