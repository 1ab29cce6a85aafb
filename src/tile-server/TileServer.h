#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace Tulm::TileServer {

struct Settings {
    std::string styleSuffix = "@2x"; // of the double-resolution style names the studio asks for
    int32_t tileSize = 512;
};

// The map-style and tile server's stand-in: four style documents and PNG tiles generated on request, each one
// colour made from its style and its level, column and row, so that a picture of the map tells which tile lies
// where. Routes:
//   GET /styles/<name><suffix>.json    the style document of basic, dbasic, satellite or terrain; its tile URL
//                                      points back at this server
//   GET /tiles/<name>/<z>/<x>/<y>.png  a tileSize x tileSize RGB PNG; 404 outside the quadtree (z above 30, x or
//                                      y not below 2^z) or for another name
// Handlers may run on several threads at once.
class Server {
public:
    static constexpr const char* Styles[4] = {"basic", "dbasic", "satellite", "terrain"};

    explicit Server(Settings settings = {});

    // Registers the routes on `server`.
    void attach(httplib::Server& server);

    // The style document as served, with its tiles under `base` ("http://127.0.0.1:<port>"); "" for another name.
    std::string styleDocument(const std::string& style, const std::string& base) const;
    // The tile's RGB colour; the same for every texel.
    static std::array<uint8_t, 3> tileColor(const std::string& style, int32_t z, int64_t x, int64_t y);
    // The tile as a PNG.
    std::vector<uint8_t> tilePng(const std::string& style, int32_t z, int64_t x, int64_t y) const;

    // Tiles answered so far, and the most answered at once.
    size_t tilesServed() const { return served.load(); }
    size_t mostAtOnce() const { return peak.load(); }

private:
    Settings settings;
    std::atomic<size_t> served{0};
    std::atomic<size_t> running{0};
    std::atomic<size_t> peak{0};
};

} // namespace Tulm::TileServer
