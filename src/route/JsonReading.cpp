/*
 * Converts parsed JSON values to typed ones and turns a mismatch into a ReadError that names the
 * place. The readers check a value's kind before extracting it, and pass faults to one function
 * that renders the chain of Where frames as a path. Parsing the text itself works differently: it
 * catches the library's exception, logs it and reports false.
 */
#include "route/JsonReading.h"

#include <cmath>
#include <vector>

namespace Router::JsonReading {

// The chain leads from the value up to the root, so it is collected first and then written
// backwards. Frames with neither key nor index, such as a root frame, add nothing.
std::string Where::text() const {
    std::vector<const Where*> way;
    for (const Where* w = this; w; w = w->parent) {
        if (!w->key.empty() || w->index != SIZE_MAX) {
            way.push_back(w);
        }
    }
    std::string out;
    for (auto it = way.rbegin(); it != way.rend(); ++it) {
        if ((*it)->index != SIZE_MAX) {
            out += '[' + std::to_string((*it)->index) + ']';
        } else {
            if (!out.empty()) {
                out += '.';
            }
            out += (*it)->key;
        }
    }
    return out.empty() ? std::string("(document)") : out;
}

// The path is rendered into the exception's own string here, because the frames live on the stack
// and are gone once it unwinds.
void fail(const Where& where, std::string_view what) {
    throw ReadError(where.text() + " : " + std::string(what));
}

void wrongType(const Where& where, const char* expected, const json& found) {
    fail(where, std::string("type must be ") + expected + ", but is " + found.type_name());
}

// The returned pointer refers into `object`, so it lasts no longer than that document does
// unchanged.
const json* findMember(const json& object, const char* key, const Where& where) {
    if (object.is_null()) {
        return nullptr;
    }
    if (!object.is_object()) {
        wrongType(where, "object", object);
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json& requireMember(const json& object, const char* key, const Where& where) {
    const json* value = findMember(object, key, where);
    // The fault names the missing member itself, not the object that should hold it.
    if (!value) {
        fail(where.member(key), "required key is missing");
    }
    return *value;
}

// The shared null gives callers a reference even for an absent member, and the list visitors treat
// null as having no entries.
const json& orNull(const json* value) {
    static const json none;
    return value ? *value : none;
}

bool readBool(const json& value, const Where& where) {
    if (!value.is_boolean()) {
        wrongType(where, "boolean", value);
    }
    return value.get<bool>();
}

float readFloat(const json& value, const Where& where) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0f : 0.0f;
    }
    if (!value.is_number()) {
        wrongType(where, "number", value);
    }
    return value.get<float>();
}

int32_t readInt(const json& value, const Where& where) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_integer() || value.is_number_unsigned()) {
        // Unsigned values are compared as unsigned: 18446744073709551615 read as a signed 64-bit
        // number would become -1 and pass the range check.
        if (value.is_number_unsigned() ? value.get<uint64_t>() > uint64_t(INT32_MAX)
                                       : (value.get<int64_t>() < INT32_MIN || value.get<int64_t>() > INT32_MAX)) {
            fail(where, "integer out of range");
        }
        return int32_t(value.get<int64_t>());
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // Truncation comes first, so 2147483647.9 still fits and -3.7 becomes -3. The negated form
        // also rejects NaN, and converting an out-of-range double to int32_t would be undefined.
        if (!(d >= double(INT32_MIN) && d <= double(INT32_MAX))) {
            fail(where, "integer out of range");
        }
        return int32_t(d);
    }
    // No return follows because wrongType throws on every call.
    wrongType(where, "number", value);
}

std::string readString(const json& value, const Where& where) {
    if (!value.is_string()) {
        wrongType(where, "string", value);
    }
    return value.get<std::string>();
}

filament::math::float3 readFloat3(const json& value, const Where& where) {
    if (!value.is_array()) {
        wrongType(where, "array", value);
    }
    // Checked before indexing, since reading a const array past its end is undefined in this
    // library.
    if (value.size() < 3) {
        fail(where, "array of three numbers expected, found " + std::to_string(value.size()));
    }
    return {readFloat(value[0], where.element(0)), readFloat(value[1], where.element(1)),
            readFloat(value[2], where.element(2))};
}

bool parse(std::string_view text, const char* operation, json& out) {
    try {
        // A failed parse throws before the assignment, so `out` keeps its previous value.
        out = json::parse(text);
        return true;
    } catch (const json::exception& e) {
        // Not only parse errors: a number past a double is an out_of_range.
        Tulm::Logger::warn("{} -> malformed JSON : {}", operation, e.what());
        return false;
    }
}

} // namespace Router::JsonReading
