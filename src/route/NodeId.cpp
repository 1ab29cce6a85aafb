/*
 * Joins and takes apart the texts of node ids. areaNameOf undoes nodeIdOf as long as the node's
 * name holds no ":".
 */
#include "route/NodeId.h"

namespace Router {

std::vector<std::string> split(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    if (delimiter.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    const char d = delimiter.front();
    size_t begin = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == d) {
            parts.emplace_back(text.substr(begin, k - begin));
            begin = k + 1;
        }
    }
    // For "a,,b," split at "," the loop has stored "a", "" and "b" and left `begin` at 5, the
    // text's size, so no last part follows.
    if (begin < text.size()) {
        parts.emplace_back(text.substr(begin));
    }
    return parts;
}

std::string_view areaNameOf(std::string_view nodeId) {
    const size_t colon = nodeId.rfind(':');
    // A view into the caller's text: "Level 1: Lobby:n7" gives "Level 1: Lobby".
    return colon == std::string_view::npos ? nodeId : nodeId.substr(0, colon);
}

std::string nodeIdOf(std::string_view area, std::string_view name) {
    std::string id;
    id.reserve(area.size() + 1 + name.size());
    id.append(area).append(1, ':').append(name);
    return id;
}

} // namespace Router
