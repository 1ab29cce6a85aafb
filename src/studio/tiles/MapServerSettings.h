#pragma once

#include <string>

namespace Tulm::Studio {

// Where the map-style and tile server is: a setting read from the environment, with the loopback server that
// the run command starts as the default.
//   VELMORA_MAP_SERVER_URL  the server's base URL: scheme and host (and port) only; https, or http to a loopback
//                           address (default http://127.0.0.1:47761)
struct MapServerSettings {
    static constexpr const char* DefaultBaseUrl = "http://127.0.0.1:47761";

    // The base URL from the environment, checked as the AR server's is; "" (no server) when it is refused.
    static std::string baseUrl();
};

} // namespace Tulm::Studio
