#pragma once

// Typed reads for the site JSON and project readers (only their sources include this). A fault ends the read by
// throwing ReadError with the place of the fault ("stages[0].layers[2].items[5].weight : type must be number, but
// is string"); the public read operations catch it, so it never leaves the library.
#include "Tulm/Core/Logger.h"

#include <math/vec3.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Router::JsonReading {

using json = nlohmann::json;

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One step of the way from the document's root to a value: a member name or an element index. Frames live on the
// stack, so the way costs nothing until a fault names it.
struct Where {
    const Where* parent = nullptr;
    std::string_view key;
    size_t index = SIZE_MAX;

    Where member(std::string_view name) const { return {this, name}; }
    Where element(size_t i) const { return {this, {}, i}; }
    std::string text() const;
};

[[noreturn]] void fail(const Where& where, std::string_view what);
[[noreturn]] void wrongType(const Where& where, const char* expected, const json& found);

// The member `key` of an object (null counts as an empty object); null when absent. Any other value is a fault.
const json* findMember(const json& object, const char* key, const Where& where);
// The same for a member that must be present.
const json& requireMember(const json& object, const char* key, const Where& where);

// The value, or a null value for none.
const json& orNull(const json* value);

bool readBool(const json& value, const Where& where);
// Any number or a boolean (0 or 1).
float readFloat(const json& value, const Where& where);
// An integer, a floating number truncated toward zero (within the 32-bit range), or a boolean.
int32_t readInt(const json& value, const Where& where);
std::string readString(const json& value, const Where& where);
// An array of at least three numbers; further elements are ignored.
filament::math::float3 readFloat3(const json& value, const Where& where);

// A member list: an object's members in key order with their keys as names, an array's elements with their index
// in decimal as names; null has no members and any other value is one member with an empty name.
template <typename Visit> void forEachMember(const json& list, const Where& where, Visit&& visit) {
    if (list.is_object()) {
        for (const auto& [name, value] : list.items()) {
            visit(std::string_view(name), value, where.member(name));
        }
    } else if (list.is_array()) {
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string name = std::to_string(i);
            visit(std::string_view(name), list[i], where.element(i));
        }
    } else if (!list.is_null()) {
        visit(std::string_view(), list, where);
    }
}

// A list: an array's elements in order; null has none; any other value is a fault.
template <typename Visit> void forEachElement(const json& list, const Where& where, Visit&& visit) {
    if (list.is_null()) {
        return;
    }
    if (!list.is_array()) {
        wrongType(where, "array", list);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        visit(list[i], where.element(i));
    }
}

// Parses a JSON text; false with the line "<operation> -> malformed JSON : <where and why>" when it is not one.
bool parse(std::string_view text, const char* operation, json& out);

// Runs a read; a fault becomes false and the line "<operation> -> <what> : <where and why>".
template <typename Read> bool guarded(const char* operation, const char* what, Read&& read) {
    try {
        read();
        return true;
    } catch (const ReadError& e) {
        Tulm::Logger::warn("{} -> {} : {}", operation, what, e.what());
    } catch (const json::exception& e) {
        Tulm::Logger::warn("{} -> {} : {}", operation, what, e.what());
    }
    return false;
}

} // namespace Router::JsonReading
