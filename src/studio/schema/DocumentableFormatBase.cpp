/*
 * Turns one schema member, a key text with its JSON default, into a field object that the caller
 * then owns. buildChild parses the text into a key record shared by the whole builder, then picks
 * the concrete class from the JSON kind of the default and, for strings, numbers and arrays, also
 * from the key's type bits. The helpers give null for a default that does not fit, so one bad
 * member is dropped while its siblings are still built. Object fields come back through buildChild
 * for their members, which overwrites the shared record.
 */
#include "studio/schema/DocumentableFormatBase.h"

#include "Tulm/Core/Logger.h"
#include "studio/schema/DocumentableFormatArray.h"
#include "studio/schema/DocumentableFormatColor.h"
#include "studio/schema/DocumentableFormatEnum.h"
#include "studio/schema/DocumentableFormatFile.h"
#include "studio/schema/DocumentableFormatObject.h"
#include "studio/schema/DocumentableFormatScalar.h"
#include "studio/schema/DocumentableKey.h"
#include "studio/schema/DocumentableValue.h"
#include "studio/schema/detail/JsonRead.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>

namespace Tulm::Studio::IntegrationUI {

namespace {

using Json = nlohmann::ordered_json;

// Types that settle how an array default is read. An array whose key has one of these bits goes to
// typedArray before its elements are looked at, so the colour guess and the guess by size apply to
// the remaining arrays.
constexpr uint32_t kArrayTypes = DOCUMENTABLE_FLOAT2 | DOCUMENTABLE_FLOAT3 | DOCUMENTABLE_FLOAT4 |
                                 DOCUMENTABLE_DOUBLE2 | DOCUMENTABLE_DOUBLE3 | DOCUMENTABLE_MAT4D |
                                 DOCUMENTABLE_COLOR | DOCUMENTABLE_ENUM;
// Fails the build when a change to the flag values alters this union.
static_assert(kArrayTypes == 0x32CE0);

// A scalar field of kind T from a schema default, or null (with a log line) when the default is not a T.
template <typename Field, typename T> DocumentableFormatBase* scalar(const DocumentableKey& key, const Json& value) {
    T read{};
    if (!detail::readJson(value, read)) {
        Logger::warn("DocumentableFormatBase::build() -> default not usable for {} : {}", key.name, value.dump());
        return nullptr;
    }
    // The default is handed over already converted to T, so the field does not need the JSON
    // afterwards.
    return new Field(key, read);
}

DocumentableFormatBase* color(const DocumentableKey& key, const Json& value) {
    auto* field = new DocumentableFormatColor(key);
    // assign() has logged the reason when it refuses, so the half-built field is just freed here.
    if (!field->assign(value)) {
        delete field;
        return nullptr;
    }
    return field;
}

DocumentableFormatBase* enumeration(const DocumentableKey& key, const Json& value) {
    // The enum constructor and its later lookups index into the entries without checking them, so
    // the list has to pass here first.
    if (!DocumentableFormatEnum::validEntries(value)) {
        Logger::warn("DocumentableFormatBase::build() -> enum entries are not [label, value] pairs : {}", key.name);
        return nullptr;
    }
    return new DocumentableFormatEnum(key, value);
}

// The tests run in a fixed order and the first match wins, should a key carry more than one of
// these bits.
DocumentableFormatBase* typedArray(const DocumentableKey& key, const Json& value) {
    const uint32_t type = key.type;
    if (type & DOCUMENTABLE_FLOAT2) {
        return scalar<DocumentableFormatFloat2, DocumentableFloat2>(key, value);
    }
    if (type & DOCUMENTABLE_FLOAT3) {
        return scalar<DocumentableFormatFloat3, DocumentableFloat3>(key, value);
    }
    if (type & DOCUMENTABLE_FLOAT4) {
        return scalar<DocumentableFormatFloat4, DocumentableFloat4>(key, value);
    }
    if (type & DOCUMENTABLE_DOUBLE2) {
        return scalar<DocumentableFormatDouble2, DocumentableDouble2>(key, value);
    }
    if (type & DOCUMENTABLE_DOUBLE3) {
        return scalar<DocumentableFormatDouble3, DocumentableDouble3>(key, value);
    }
    if (type & DOCUMENTABLE_COLOR) {
        return color(key, value);
    }
    if (type & DOCUMENTABLE_ENUM) {
        return enumeration(key, value);
    }
    // Because the type is part of kArrayTypes, such an array ends here and is not taken for an
    // untyped list of numbers.
    return nullptr; // "mat4d": reserved, no field
}

DocumentableFormatBase* number(const DocumentableKey& key, const Json& value) {
    // Without a type, the way the default is written decides: 1.0 builds a float field and 1 an
    // int field.
    if (key.type == 0) {
        return value.is_number_float() ? scalar<DocumentableFormatFloat, float>(key, value)
                                       : scalar<DocumentableFormatInt, int>(key, value);
    }
    if (key.type & DOCUMENTABLE_INT) {
        return scalar<DocumentableFormatInt, int>(key, value);
    }
    if (key.type & DOCUMENTABLE_FLOAT) {
        return scalar<DocumentableFormatFloat, float>(key, value);
    }
    if (key.type & DOCUMENTABLE_DOUBLE) {
        return scalar<DocumentableFormatDouble, double>(key, value);
    }
    // The key has a type that is not a plain number type, so a numeric default cannot serve it.
    return nullptr;
}

} // namespace

DocumentableFormatBase::~DocumentableFormatBase() = default;

// Copies the texts and flags, because the key is usually the shared record and the next buildChild
// call overwrites it.
DocumentableFormatBase::DocumentableFormatBase(const DocumentableKey& key)
    : name(key.name), label(key.label), attributes(key.attributes) {}

DocumentableKey& DocumentableFormatBase::key() {
    // Allocated once and never deleted, so the record stays valid until the process ends, whatever
    // the order in which static objects are destroyed.
    static DocumentableKey* record = new DocumentableKey();
    return *record;
}

DocumentableFormatBase* DocumentableFormatBase::build(const std::string& key, const Json& value) {
    return buildChild(key, value, 0);
}

DocumentableFormatBase* DocumentableFormatBase::buildChild(const std::string& text, const Json& value, int depth) {
    // This is a reference to the one shared record, not a copy. Once a nested buildChild has run,
    // it describes the nested member, so a constructor must take its name, options and flags
    // before it builds children.
    DocumentableKey& key = DocumentableFormatBase::key();
    key.parse(text);
    // Tested before the depth, so comment members are left out without a log line at any level.
    if (key.comment) {
        return nullptr;
    }
    // The root is built at depth 0, so fields exist at depths 0 to 63 and a member at depth 64 is
    // refused.
    if (depth >= kMaxDepth) {
        Logger::warn("DocumentableFormatBase::build() -> schema nested too deep : {}", key.name);
        return nullptr;
    }
    switch (value.type()) {
    case Json::value_t::object:
        return new DocumentableFormatObject(key, value, depth);
    case Json::value_t::string:
        if (key.type & DOCUMENTABLE_FILE) {
            return new DocumentableFormatFile(key, value.get<std::string>());
        }
        return new DocumentableFormatString(key, value.get<std::string>());
    case Json::value_t::boolean:
        return new DocumentableFormatBool(key, value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return number(key, value);
    case Json::value_t::array:
        if (key.type & kArrayTypes) {
            return typedArray(key, value);
        }
        // Has to come before front(), which is undefined on an empty array.
        if (value.empty()) {
            return nullptr;
        }
        if (value.front().is_object()) {
            return new DocumentableFormatArray(key, value, depth);
        }
        // From here on a list of numbers is expected; [1, 2, "x"] builds no field.
        for (const Json& item : value) {
            if (!item.is_number()) {
                return nullptr;
            }
        }
        // Asked before the sizes, since three numbers may be a colour or a vector. [255, 0, 0]
        // becomes a colour under any name, while [0.5, 0.5, 0.5] does so under "baseColor" but
        // becomes a Double3 under "offset".
        if (detectColor(key.name, value)) {
            return color(key, value);
        }
        if (value.size() == 3) {
            return scalar<DocumentableFormatDouble3, DocumentableDouble3>(key, value);
        }
        if (value.size() == 2) {
            return scalar<DocumentableFormatDouble2, DocumentableDouble2>(key, value);
        }
        return nullptr;
    default:
        return nullptr;
    }
}

bool DocumentableFormatBase::detectColor(const std::string& name, const Json& value) {
    if (!value.is_array() || (value.size() != 3 && value.size() != 4)) {
        return false;
    }
    for (const Json& item : value) {
        int whole = 0;
        // Exactly 1 proves nothing, as it is also the upper end of the 0 to 1 form. One element
        // above 1 is enough, so an untyped [0, 5, 0] is a colour too; a vector with such a default
        // needs a type in its key.
        if (item.is_number() && detail::readJson(item, whole) && whole > 1) {
            return true;
        }
        // A number too large for an int is larger than 1 all the same.
        if (item.is_number() && !detail::readJson(item, whole) && item.template get<double>() > 1.0) {
            return true;
        }
    }
    // Four numbers are a colour whatever their name, so a plain four-component field needs its
    // type in the key.
    if (value.size() == 4) {
        return true;
    }
    std::string lower = name;
    for (char& c : lower) {
        // tolower is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes, hence the cast.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower.find("rgb") != std::string::npos || lower.find("color") != std::string::npos;
}

std::unique_ptr<DocumentableValue> DocumentableFormatBase::makeValue(const nlohmann::json* source) const {
    auto value = std::make_unique<DocumentableValue>();
    // The concrete field's override gives the new value its type and content.
    fromJson(value.get(), source);
    return value;
}

void DocumentableFormatBase::warnWrongValue(const char* className, const nlohmann::json& source,
                                            const char* what) const {
    // Logs the JSON type that was found, such as "string", and not the content.
    Logger::warn("{}::fromJson() -> {} expected for {}, the default is used : {}", className, what, name,
                 source.type_name());
}

} // namespace Tulm::Studio::IntegrationUI
