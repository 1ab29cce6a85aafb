#pragma once

#include <string>
#include <string_view>

namespace Tulm::Studio {

// Where the organisation's AR server is and who belongs to it: settings read from the environment, with the
// loopback server that the run command starts as the default.
//   VELMORA_SERVER_URL     the server's base URL: scheme and host (and port) only; https, or http to a
//                          loopback address (default http://127.0.0.1:47760)
//   VELMORA_MEMBER_DOMAIN  the members' e-mail domain (default none: nobody is a member)
struct ServerSettings {
    static constexpr const char* DefaultBaseUrl = "http://127.0.0.1:47760";

    // The base URL from the environment, checked by `acceptBaseUrl`; "" (no server) when it is refused.
    static std::string baseUrl();
    static std::string memberDomain();
    // `url` without trailing slashes when it is https, or http to loopback, with no path, query or user part;
    // "" with a log line otherwise.
    static std::string acceptBaseUrl(std::string_view url);
    // The base URL, "/velmora-server" and the endpoint's path.
    static std::string endpoint(const std::string& base, const char* path);
};

} // namespace Tulm::Studio
