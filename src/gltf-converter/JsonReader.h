#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace g2g {

// Reads the converter's JSON input (stage GeoJSON, configuration files). It differs from the JSON library's own
// parse only in refusing nesting deeper than MaxDepth, so that hostile input cannot make the warnings' dumps recurse
// without bound or build millions of empty containers from a file of brackets. Failures are the JSON library's
// exceptions: parse errors (also for a file that cannot be read) and out-of-range error 408 for the nesting.
class JsonReader {
public:
    // Real input nests about eight levels deep (collection, features, feature, geometry, rings, positions).
    static constexpr std::size_t MaxDepth = 128;

    static nlohmann::json ReadFile(const std::string& path);
    static nlohmann::json Parse(std::string_view text);
};

} // namespace g2g
