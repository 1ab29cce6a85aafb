#pragma once

#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

namespace Tulm::VisualFSM::detail {

// Checked reads of a document from outside: each answers false, changing nothing, for a missing value or one of
// another kind, so that a reader never throws and never converts what does not fit (a number past the int32 or
// float range would be undefined behaviour to convert).

inline const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

inline const nlohmann::json* element(const nlohmann::json* array, size_t index) {
    return (array && array->is_array() && index < array->size()) ? &(*array)[index] : nullptr;
}

// From any number (a float truncated toward zero) or a boolean.
inline bool readInt(const nlohmann::json* value, int32_t& out) {
    if (!value) {
        return false;
    }
    if (value->is_boolean()) {
        out = value->get<bool>() ? 1 : 0;
        return true;
    }
    if (value->is_number_unsigned()) {
        const uint64_t v = value->get<uint64_t>();
        if (v > uint64_t(INT32_MAX)) {
            return false;
        }
        out = int32_t(v);
        return true;
    }
    if (value->is_number_integer()) {
        const int64_t v = value->get<int64_t>();
        if (v < INT32_MIN || v > INT32_MAX) {
            return false;
        }
        out = int32_t(v);
        return true;
    }
    if (value->is_number_float()) {
        const double v = std::trunc(value->get<double>());
        if (!(v >= double(INT32_MIN) && v <= double(INT32_MAX))) {
            return false;
        }
        out = int32_t(v);
        return true;
    }
    return false;
}

// From any number within the float range, or a boolean.
inline bool readFloat(const nlohmann::json* value, float& out) {
    if (!value) {
        return false;
    }
    if (value->is_boolean()) {
        out = value->get<bool>() ? 1.0f : 0.0f;
        return true;
    }
    if (!value->is_number()) {
        return false;
    }
    const double v = value->get<double>();
    if (!(std::fabs(v) <= double(FLT_MAX))) {
        return false;
    }
    out = float(v);
    return true;
}

inline bool readBool(const nlohmann::json* value, bool& out) {
    if (!value || !value->is_boolean()) {
        return false;
    }
    out = value->get<bool>();
    return true;
}

inline const std::string* readString(const nlohmann::json* value) {
    return (value && value->is_string()) ? &value->get_ref<const std::string&>() : nullptr;
}

} // namespace Tulm::VisualFSM::detail
