#pragma once

// The reading and writing rules the AR records share (AR objects in the project file): numbers of float fields as
// the float's double value, codes as integers, references as uuid texts, and a reader that goes through an
// object's keys and notes each one that does not read. Private to the AR library; .cpp files only.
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
#include <vector>

namespace Tulm::Studio::IntegrationUI {

struct ObjectConfigAR;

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

// The keys of one object, each read when present. A key that does not read (a value of the wrong JSON kind, a
// short array) leaves its field as it was, the default; a code outside its range takes the nearest code of the
// range. Either way the key is noted, and every later read still runs, so that the object keeps all it can.
class Reader {
public:
    // A key that did not read; `clamped` when a code took the nearest valid value.
    struct Failure {
        std::string key;
        bool clamped = false;
    };

    Reader(const json& object, Provider* provider) : object(object), provider(provider) {}

    const json* member(const char* key) const { return Json::member(object, key); }

    void number(const char* key, float& out) { take(key, [&](const json& v) { return Json::readFloat(v, out); }); }
    void number(const char* key, double& out) { take(key, [&](const json& v) { return Json::readDouble(v, out); }); }
    void flag(const char* key, bool& out) { take(key, [&](const json& v) { return Json::readBool(v, out); }); }
    void text(const char* key, std::string& out) {
        take(key, [&](const json& v) { return Json::readString(v, out); });
    }
    // A code of the range [first, last]: a number (a fraction truncated toward zero) or true/false. A number
    // outside the range takes the nearer end.
    void code(const char* key, int32_t& out, int32_t first, int32_t last) {
        const json* v = member(key);
        int32_t read = 0;
        if (!v) {
            return;
        }
        if (!Json::readInt(*v, read)) {
            fail(key);
            return;
        }
        if (read < first || read > last) {
            out = read < first ? first : last;
            failures.push_back({key, true});
            return;
        }
        out = read;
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
    void fail(const std::string& key) { failures.push_back({key, false}); }
    // Takes over the failures of the reader of a value held under `key`, each named "key.inner".
    void absorb(const char* key, const Reader& inner) {
        for (const Failure& failure : inner.failures) {
            failures.push_back({std::string(key) + "." + failure.key, failure.clamped});
        }
    }

    bool ok() const { return failures.empty(); }
    const char* failedKey() const { return failures.empty() ? "" : failures.front().key.c_str(); }
    const std::vector<Failure>& failed() const { return failures; }

    const json& object;
    Provider* provider;

private:
    template <typename F> void take(const char* key, F&& read) {
        if (const json* v = member(key); v && !read(*v)) {
            fail(key);
        }
    }

    std::vector<Failure> failures;
};

// One warning per key that did not read, naming the object, which is kept with the key's default (or the nearest
// valid code) in place of what the file held; the next save writes the object whole.
inline void warnKept(const char* className, const std::string& objectName, const Reader& keys) {
    for (const Reader::Failure& failure : keys.failed()) {
        Tulm::Logger::warn("{}::read() -> kept, {} does not read and takes its {} : {}", className, failure.key,
                           failure.clamped ? "nearest valid value" : "default", objectName);
    }
}

// The keys of the embedded object settings, which live in their owner's object (ARAppendixRecords.cpp).
void readObjectConfigKeys(ObjectConfigAR& config, Reader& keys);

} // namespace ARKeys

} // namespace Tulm::Studio::IntegrationUI
