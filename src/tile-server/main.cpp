// velmora-tile-server: the map-style and tile server's stand-in on loopback.
//
//   velmora-tile-server [--port N] [--tile-size N]
//
// Serves until SIGINT or SIGTERM. With port 0 the system picks a free one; the first line on standard output names
// the address.
#include "tile-server/TileServer.h"

#include "services/LoopbackHost.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: velmora-tile-server [--port N] [--tile-size N]\n");
    return 2;
}

bool number(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return end && !*end && !text.empty() && out >= low && out <= high;
}

} // namespace

int main(int argc, char** argv) {
    long port = 47761;
    Tulm::TileServer::Settings settings;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (k + 1 >= argc) {
            return usage();
        }
        const std::string value = argv[++k];
        long n = 0;
        if (arg == "--port" && number(value, 0, 65535, n)) {
            port = n;
        } else if (arg == "--tile-size" && number(value, 1, 4096, n)) {
            settings.tileSize = int32_t(n);
        } else {
            return usage();
        }
    }
    Tulm::TileServer::Server tiles(settings);
    httplib::Server server;
    tiles.attach(server);
    Tulm::Services::LogRequestLines(server, "velmora-tile-server");
    return Tulm::Services::ServeUntilSignalled(server, uint16_t(port), "velmora-tile-server");
}
