#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace Router {

struct Node;

// A route-graph edge. Areas own theirs; the site holds the connections between areas as values.
struct Edge {
    std::string id;
    Node* from = nullptr;  // start node (not owned)
    Node* to = nullptr;    // end node (not owned)
    int32_t linkType = 0;  // transit type
    float weight = 1.0f;   // cost weight from `from` to `to`
    float weight_1 = 1.0f; // cost weight from `to` to `from`
    float width = 0.0f;    // the edge's length as the graph build uses it

    // Reads an edge object of the site JSON ("linkType", "width", "weight", "weight_1"; absent ones read as 0). The
    // end nodes are the reader of the area's or site's business. False, with a log line, on a wrong kind.
    bool read(const nlohmann::json& value);
};

} // namespace Router
