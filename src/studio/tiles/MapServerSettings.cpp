/*
 * Picks the map server's base URL; an unset and an empty variable both give the default, which
 * passes the same check.
 */
#include "studio/tiles/MapServerSettings.h"

#include "studio/account/ServerSettings.h"

#include <cstdlib>

namespace Tulm::Studio {

std::string MapServerSettings::baseUrl() {
    const char* value = std::getenv("VELMORA_MAP_SERVER_URL");
    return ServerSettings::acceptBaseUrl(value && *value ? value : DefaultBaseUrl);
}

} // namespace Tulm::Studio
