#pragma once

#include <string>
#include <string_view>
#include <vector>

// Texts of route-graph ids. A node id is its area's name, ":" and the node's own name; node names never hold a
// ":" (they are Base64 texts, or ids the route finder makes up such as ":startPoint"), while stage names often do
// ("Level 1: Lobby"), so the area of an id is everything before its last ":".
namespace Router {

// Splits the text at every occurrence of the delimiter's first character. An empty text gives no parts, a
// delimiter at the very end adds no empty last part, two delimiters in a row give an empty part between them. An
// empty delimiter splits nothing.
std::vector<std::string> split(std::string_view text, std::string_view delimiter);

// The area name of a node id: the text before its last ":", the whole id when it has none.
std::string_view areaNameOf(std::string_view nodeId);

// A node id of the area: `area`, ":" and `name`.
std::string nodeIdOf(std::string_view area, std::string_view name);

} // namespace Router
