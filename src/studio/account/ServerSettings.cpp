/*
 * Reads the server's address and the members' domain from the environment and builds endpoint
 * URLs. An address passes through `acceptBaseUrl`, which reduces it to scheme and host or refuses
 * it with an empty string.
 */
#include "studio/account/ServerSettings.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Net/HttpClient.h"

#include <cstdlib>

namespace Tulm::Studio {

std::string ServerSettings::baseUrl() {
    const char* value = std::getenv("VELMORA_SERVER_URL");
    // An unset or empty variable takes the default, but a refused value does not: it gives "".
    return acceptBaseUrl(value && *value ? value : DefaultBaseUrl);
}

std::string ServerSettings::memberDomain() {
    const char* value = std::getenv("VELMORA_MEMBER_DOMAIN");
    return value ? value : "";
}

std::string ServerSettings::acceptBaseUrl(std::string_view url) {
    while (!url.empty() && url.back() == '/') {
        url.remove_suffix(1);
    }
    const bool https = url.rfind("https://", 0) == 0;
    const bool http = url.rfind("http://", 0) == 0;
    const std::string_view rest = url.substr(https ? 8 : http ? 7 : 0);
    const bool plain = !rest.empty() && rest.find_first_of("/?#@ \t\r\n\"'\\") == std::string_view::npos;
    if ((!https && !http) || !plain || (http && !Net::HttpClient::isLoopbackUrl(url))) {
        Logger::warn("ServerSettings::acceptBaseUrl() -> refused, https or loopback http only : {}",
                     Net::HttpClient::displayUrl(url));
        return {};
    }
    return std::string(url);
}

std::string ServerSettings::endpoint(const std::string& base, const char* path) {
    // Nothing is inserted between the parts, so `base` must have no trailing slash, as
    // `acceptBaseUrl` ensures, and `path` must begin with one.
    return base + "/velmora-server" + path;
}

} // namespace Tulm::Studio
