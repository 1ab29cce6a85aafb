#pragma once

// Shared by the converter's input readers (sources only): reading JSON values with the JSON library's own error
// types, so that whatever calls the converter gets one kind of failure with a text that says what was wrong.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace g2g::JsonRead {

using nlohmann::json;

[[noreturn]] inline void mistyped(const json& value, const char* expected) {
    throw json::type_error::create(302, std::string("type must be ") + expected + ", but is " + value.type_name(),
                                   &value);
}

// Narrowing a double outside float's range is undefined behaviour; such a value becomes an infinity.
inline float toFloat(double v) {
    constexpr double Max = std::numeric_limits<float>::max();
    if (v > Max) {
        return std::numeric_limits<float>::infinity();
    }
    if (v < -Max) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(v);
}

// Any JSON number (integer, unsigned or floating); a boolean or anything else is a type error.
inline double number(const json& value) {
    switch (value.type()) {
    case json::value_t::number_float:
        return *value.get_ptr<const json::number_float_t*>();
    case json::value_t::number_integer:
        return static_cast<double>(*value.get_ptr<const json::number_integer_t*>());
    case json::value_t::number_unsigned:
        return static_cast<double>(*value.get_ptr<const json::number_unsigned_t*>());
    default:
        mistyped(value, "number");
    }
}

inline float floatNumber(const json& value) {
    return toFloat(number(value));
}

inline bool isIntegerLike(const json& value) {
    return value.is_number() || value.is_boolean();
}

// The converter's integer reading: a boolean counts as 0 or 1 and a floating number is truncated toward zero.
// Values beyond the 32-bit range saturate instead of wrapping, so that 2^32 never reads as 0.
inline std::int32_t int32(const json& value) {
    constexpr std::int64_t Min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t Max = std::numeric_limits<std::int32_t>::max();
    switch (value.type()) {
    case json::value_t::boolean:
        return *value.get_ptr<const json::boolean_t*>() ? 1 : 0;
    case json::value_t::number_integer: {
        const std::int64_t v = *value.get_ptr<const json::number_integer_t*>();
        return static_cast<std::int32_t>(v < Min ? Min : (v > Max ? Max : v));
    }
    case json::value_t::number_unsigned: {
        const std::uint64_t v = *value.get_ptr<const json::number_unsigned_t*>();
        return static_cast<std::int32_t>(v > std::uint64_t(Max) ? Max : std::int64_t(v));
    }
    case json::value_t::number_float: {
        const double v = std::trunc(*value.get_ptr<const json::number_float_t*>());
        if (!(v >= double(Min))) {
            return std::numeric_limits<std::int32_t>::min();
        }
        return static_cast<std::int32_t>(v > double(Max) ? Max : std::int64_t(v));
    }
    default:
        mistyped(value, "number");
    }
}

inline bool boolean(const json& value) {
    if (!value.is_boolean()) {
        mistyped(value, "boolean");
    }
    return *value.get_ptr<const json::boolean_t*>();
}

inline const std::string& string(const json& value) {
    if (!value.is_string()) {
        mistyped(value, "string");
    }
    return *value.get_ptr<const json::string_t*>();
}

inline const json::array_t& array(const json& value) {
    if (!value.is_array()) {
        mistyped(value, "array");
    }
    return *value.get_ptr<const json::array_t*>();
}

inline json::array_t& array(json& value) {
    if (!value.is_array()) {
        mistyped(value, "array");
    }
    return *value.get_ptr<json::array_t*>();
}

inline const json::object_t& object(const json& value) {
    if (!value.is_object()) {
        mistyped(value, "object");
    }
    return *value.get_ptr<const json::object_t*>();
}

} // namespace g2g::JsonRead
