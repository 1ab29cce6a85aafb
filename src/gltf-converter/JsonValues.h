#pragma once

// Shared by the builders' sources only: the full JSON header stays out of the public headers.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace GltfComponent::JsonValues {

// Single-precision lists are written as JSON floating-point numbers, each value widened to double.
inline nlohmann::json floatArray(const std::vector<float>& values) {
    nlohmann::json array = nlohmann::json::array();
    auto& list = array.get_ref<nlohmann::json::array_t&>();
    list.reserve(values.size());
    for (float v : values) {
        list.emplace_back(static_cast<double>(v));
    }
    return array;
}

inline nlohmann::json intArray(const std::vector<std::int32_t>& values) {
    nlohmann::json array = nlohmann::json::array();
    auto& list = array.get_ref<nlohmann::json::array_t&>();
    list.reserve(values.size());
    for (std::int32_t v : values) {
        list.emplace_back(v);
    }
    return array;
}

// JSON has no NaN or infinity (the library writes them as null), so a checked build refuses them.
inline bool allFinite(const std::vector<float>& values) {
    for (float v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

} // namespace GltfComponent::JsonValues
