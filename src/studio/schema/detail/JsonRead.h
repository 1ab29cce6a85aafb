#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

// Conversions of document and schema members to the kinds of the field classes. Each answers false for a member
// it cannot take (wrong kind, too few elements, a number out of range) instead of raising the library's errors.
namespace Tulm::Studio::IntegrationUI::detail {

// Any number (a floating one truncated toward zero) or a boolean, within the range of int.
template <typename Json> bool readJson(const Json& j, int& out) {
    if (j.is_boolean()) {
        out = j.template get<bool>() ? 1 : 0;
        return true;
    }
    if (j.is_number_unsigned()) {
        const uint64_t v = j.template get<uint64_t>();
        if (v > uint64_t(std::numeric_limits<int>::max())) {
            return false;
        }
        out = int(v);
        return true;
    }
    if (j.is_number_integer()) {
        const int64_t v = j.template get<int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
            return false;
        }
        out = int(v);
        return true;
    }
    if (j.is_number_float()) {
        const double v = std::trunc(j.template get<double>());
        if (!(v >= double(std::numeric_limits<int>::min()) && v <= double(std::numeric_limits<int>::max()))) {
            return false;
        }
        out = int(v);
        return true;
    }
    return false;
}

// A number or a boolean.
template <typename Json> bool readJson(const Json& j, float& out) {
    if (j.is_boolean()) {
        out = j.template get<bool>() ? 1.0f : 0.0f;
        return true;
    }
    if (!j.is_number()) {
        return false;
    }
    out = float(j.template get<double>());
    return true;
}

// A number only.
template <typename Json> bool readJson(const Json& j, double& out) {
    if (!j.is_number()) {
        return false;
    }
    out = j.template get<double>();
    return true;
}

template <typename Json> bool readJson(const Json& j, bool& out) {
    if (!j.is_boolean()) {
        return false;
    }
    out = j.template get<bool>();
    return true;
}

template <typename Json> bool readJson(const Json& j, std::string& out) {
    if (!j.is_string()) {
        return false;
    }
    out = j.template get_ref<const std::string&>();
    return true;
}

// An array whose first N items are numbers; later items are not looked at.
template <typename Json, typename T, size_t N> bool readJson(const Json& j, std::array<T, N>& out) {
    if (!j.is_array() || j.size() < N) {
        return false;
    }
    std::array<T, N> read{};
    for (size_t i = 0; i < N; ++i) {
        if (!j[i].is_number()) {
            return false;
        }
        read[i] = T(j[i].template get<double>());
    }
    out = read;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI::detail
