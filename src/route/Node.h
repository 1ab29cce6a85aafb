#pragma once

#include <math/vec3.h>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Router {

struct Edge;

// A route-graph node of an area. Its address is its handle in the search graphs.
struct Node {
    std::string id;                   // area name, ":" and the node's own name
    int32_t nodeType = 0;             // transit type (5 escalator, 6 elevator, 7 stairway, ...)
    filament::math::float3 pos{0.0f}; // x, z on the ground, y up
    float weight = 0.0f;              // cost of passing the node; the graph build turns it into a factor
    std::vector<Edge*> edges;         // edges that leave the node (not owned); filled by the site JSON only

    // The name of the node's area: the id's text before its last ":".
    std::string_view areaName() const;

    // Reads a node object of the site JSON ("pos", "nodeType", "weight"; absent ones read as 0). False, with a log
    // line, on a value of the wrong kind.
    bool read(const nlohmann::json& value);
};

} // namespace Router
