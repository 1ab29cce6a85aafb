/*
 * Turns parsed JSON values into typed fields and reports failure through a bool. Lookups go
 * through member, which gives null for a missing key, and the optional and required overloads then
 * differ only in how they answer that null. The field's type picks the reader, and the numeric
 * readers share one conversion through double, except that stored integers bound for integer
 * fields are compared as integers. Nothing is kept between calls.
 */
#include "studio/document/JsonRead.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <limits>

namespace Tulm::Studio::IntegrationUI::Json {

namespace {

// The value as a double and whether it is one of the three accepted kinds.
bool numeric(const nlohmann::json& value, double& out) {
    // Strings, null, arrays and objects fall to the default. A float is stored in out before the
    // finite test, so out may have changed even when the answer is false.
    switch (value.type()) {
    case nlohmann::json::value_t::boolean:
        out = value.get<bool>() ? 1.0 : 0.0;
        return true;
    case nlohmann::json::value_t::number_integer:
        out = static_cast<double>(value.get<int64_t>());
        return true;
    case nlohmann::json::value_t::number_unsigned:
        out = static_cast<double>(value.get<uint64_t>());
        return true;
    case nlohmann::json::value_t::number_float:
        out = value.get<double>();
        return std::isfinite(out);
    default:
        return false;
    }
}

template <typename T> bool readIntegral(const nlohmann::json& value, T& out) {
    // The limits of the 32-bit types used here are exact as doubles. Those of a 64-bit T would be
    // rounded and the test below would let a value just past the range through.
    constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer: {
        const int64_t v = value.get<int64_t>();
        // Compared as 64-bit integers before narrowing, so -1 is refused for an unsigned field
        // instead of wrapping.
        if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            v > static_cast<int64_t>(std::numeric_limits<T>::max())) {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
    case nlohmann::json::value_t::number_unsigned: {
        const uint64_t v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
    default: {
        double d = 0.0;
        if (!numeric(value, d)) {
            return false;
        }
        // Truncating before the range test lets 2147483647.9 read as 2147483647, and -0.5 read as
        // 0 even into an unsigned field. The test must precede the cast, which is undefined for a
        // double outside T.
        d = std::trunc(d);
        if (!(d >= low && d <= high)) {
            return false;
        }
        out = static_cast<T>(d);
        return true;
    }
    }
}

template <typename T>
bool readOptional(const nlohmann::json& object, const char* key, T& out, bool (*read)(const nlohmann::json&, T&)) {
    // A key holding JSON null is present, so it goes to the reader and fails.
    const nlohmann::json* value = member(object, key);
    return !value || read(*value, out);
}

template <typename T>
bool readRequired(const nlohmann::json& object, const char* key, T& out, bool (*read)(const nlohmann::json&, T&)) {
    const nlohmann::json* value = member(object, key);
    return value && read(*value, out);
}

template <typename T>
bool readNumbers(const nlohmann::json& value, T* out, int count, bool (*read)(const nlohmann::json&, T&)) {
    // The size is tested first because indexing a const array past its end is unchecked. A failure
    // part way leaves the earlier elements of out overwritten.
    if (!value.is_array() || value.size() < static_cast<size_t>(count)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!read(value[static_cast<size_t>(i)], out[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

const nlohmann::json* member(const nlohmann::json& value, const char* key) {
    if (!value.is_object()) {
        return nullptr;
    }
    // find does not add the key. The pointer returned points into the value and is good only while
    // that value lives unchanged.
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

bool readInt(const nlohmann::json& value, int32_t& out) {
    return readIntegral(value, out);
}

bool readUnsigned(const nlohmann::json& value, uint32_t& out) {
    return readIntegral(value, out);
}

bool readFloat(const nlohmann::json& value, float& out) {
    double d = 0.0;
    // The range is tested before narrowing, so 1e39 fails instead of overflowing the float.
    if (!numeric(value, d) || std::fabs(d) > static_cast<double>(FLT_MAX)) {
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

bool readDouble(const nlohmann::json& value, double& out) {
    return numeric(value, out);
}

bool readBool(const nlohmann::json& value, bool& out) {
    // Stricter than the numeric readers, which take true as 1: here the number 1 is refused.
    if (!value.is_boolean()) {
        return false;
    }
    out = value.get<bool>();
    return true;
}

bool readString(const nlohmann::json& value, std::string& out) {
    if (!value.is_string()) {
        return false;
    }
    out = value.get_ref<const std::string&>();
    return true;
}

bool readFloats(const nlohmann::json& value, float* out, int count) {
    return readNumbers(value, out, count, readFloat);
}

bool readDoubles(const nlohmann::json& value, double* out, int count) {
    return readNumbers(value, out, count, readDouble);
}

// The out parameter is a non-const reference, so a field must have exactly one of the overloaded
// types; no conversion is made.
bool optional(const nlohmann::json& object, const char* key, int32_t& out) {
    return readOptional(object, key, out, readInt);
}
bool optional(const nlohmann::json& object, const char* key, uint32_t& out) {
    return readOptional(object, key, out, readUnsigned);
}
bool optional(const nlohmann::json& object, const char* key, float& out) {
    return readOptional(object, key, out, readFloat);
}
bool optional(const nlohmann::json& object, const char* key, double& out) {
    return readOptional(object, key, out, readDouble);
}
bool optional(const nlohmann::json& object, const char* key, bool& out) {
    return readOptional(object, key, out, readBool);
}
bool optional(const nlohmann::json& object, const char* key, std::string& out) {
    return readOptional(object, key, out, readString);
}
bool required(const nlohmann::json& object, const char* key, int32_t& out) {
    return readRequired(object, key, out, readInt);
}
bool required(const nlohmann::json& object, const char* key, std::string& out) {
    return readRequired(object, key, out, readString);
}

double finite(double value) {
    return std::isfinite(value) ? value : 0.0;
}

} // namespace Tulm::Studio::IntegrationUI::Json
