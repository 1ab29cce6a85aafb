#pragma once

// The reading and writing rules the AR records share (AR objects in the project file): numbers of float fields as
// the float's double value, codes as integers, references as uuid texts, and a reader that goes through an
// object's keys and remembers the first that does not read. Private to the AR library; .cpp files only.
#include "studio/document/JsonRead.h"
#include "studio/document/Provider.h"
#include "studio/document/Reference.h"
#include "studio/document/RecordSupport.h"
#include "studio/document/SerializerRecords.h"
#include "studio/document/Uuid.h"

#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>

namespace Tulm::Studio::IntegrationUI {

namespace ARKeys {

using nlohmann::json;
using nlohmann::ordered_json;

inline void writeFloat(ordered_json& out, float value) {
    out = Json::finite(double(value));
}

inline void writeUuid(ordered_json& out, const Uuid& uuid) {
    out = uuidToBase64(uuid);
}

// The object a link names, made on first mention. A link that names nothing ("" or a text that is no uuid)
// gives null: a provider that appends would otherwise make a fresh, empty object for it.
inline Identifiable* resolveLink(Provider* provider, const std::type_info& type, const json& value) {
    if (Provider::parseReference(value).uuid.isNil()) {
        return nullptr;
    }
    return Records::resolve(provider, type, value);
}

// The keys of one object, each read when present; the first key that does not read (a value of the wrong JSON
// kind, a short array, a code outside its range) is kept, and every later read still runs.
class Reader {
public:
    Reader(const json& object, Provider* provider) : object(object), provider(provider) {}

    const json* member(const char* key) const { return Json::member(object, key); }

    void number(const char* key, float& out) { take(key, [&](const json& v) { return Json::readFloat(v, out); }); }
    void number(const char* key, double& out) { take(key, [&](const json& v) { return Json::readDouble(v, out); }); }
    void flag(const char* key, bool& out) { take(key, [&](const json& v) { return Json::readBool(v, out); }); }
    void text(const char* key, std::string& out) {
        take(key, [&](const json& v) { return Json::readString(v, out); });
    }
    // A code of the range [first, last]: a number (a fraction truncated toward zero) or true/false.
    void code(const char* key, int32_t& out, int32_t first, int32_t last) {
        take(key, [&](const json& v) {
            int32_t read = 0;
            if (!Json::readInt(v, read) || read < first || read > last) {
                return false;
            }
            out = read;
            return true;
        });
    }
    // A uuid text; one that does not decode to 16 bytes is the nil uuid.
    void uuid(const char* key, Uuid& out) {
        take(key, [&](const json& v) {
            if (!v.is_string()) {
                return false;
            }
            out = uuidFromBase64(v.get_ref<const std::string&>());
            return true;
        });
    }
    void reference(const char* key, Reference& out, const std::type_info& type) {
        take(key, [&](const json& v) {
            Identifiable* found = resolveLink(provider, type, v);
            if (found != out.target()) {
                out.set(found);
            }
            return true;
        });
    }
    // A value of a type with a record of its own (vectors, locale strings, the embedded settings).
    // A value that does not read leaves the field as it was.
    template <typename T> void value(const char* key, T& out) {
        take(key, [&](const json& v) {
            T read = out;
            if (!Record<T, ProjectFileDialect>::read(read, v, provider, nullptr)) {
                return false;
            }
            out = std::move(read);
            return true;
        });
    }
    // Notes a failure found by the caller.
    void fail(const char* key) {
        if (!failed) {
            failed = key;
        }
    }

    bool ok() const { return failed == nullptr; }
    const char* failedKey() const { return failed ? failed : ""; }

    const json& object;
    Provider* provider;

private:
    template <typename F> void take(const char* key, F&& read) {
        if (const json* v = member(key); v && !read(*v)) {
            fail(key);
        }
    }

    const char* failed = nullptr;
};

// The warning of an object that is not taken: its class and the key that did not read.
inline void warnRejected(const char* className, const char* key) {
    Tulm::Logger::warn("{}::read() -> rejected, {} does not read", className, key);
}

// The warning of a key that is skipped while the rest of the object is read.
inline void warnSkipped(const char* className, const char* key) {
    Tulm::Logger::warn("{}::read() -> skipped, {} does not read", className, key);
}

} // namespace ARKeys

} // namespace Tulm::Studio::IntegrationUI
