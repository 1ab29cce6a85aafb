/*
 * Answers map-style and tile requests with content computed on demand, so no map data is read from
 * disk. A style request has its suffix stripped and becomes a JSON document whose tile URL leads
 * back to the tile route. A tile request is checked against the quadtree, hashed to a colour and
 * encoded as a PNG. Both paths rely on one style index. Handlers share just the settings, which
 * they read, and atomic counters, so they need no lock.
 */
#include "tile-server/TileServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

namespace Tulm::TileServer {

namespace {

struct StyleInfo {
    const char* label;
    int32_t maxZoom;
    int32_t limitZoom; // 0: none given
};

// Rows follow the order of Server::Styles, since styleIndex() finds a position there and uses it
// here. Reordering either also moves the dark style away from the index 1 that tileColor() tests.
constexpr StyleInfo kStyleInfo[4] = {
    {"VORDA Basic", 22, 20},
    {"VORDA Dark", 20, 0},
    {"VORDA Satellite", 19, 0},
    {"VORDA Terrain", 18, 16},
};

int styleIndex(const std::string& style) {
    for (int k = 0; k < 4; ++k) {
        if (style == Server::Styles[k]) {
            return k;
        }
    }
    return -1;
}

// The 64-bit finalizer of MurmurHash3, cut to its low half: neighbouring tiles differ in few input
// bits, yet get unrelated colours. Zero stays zero.
uint32_t mix(uint64_t v) {
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ULL;
    v ^= v >> 33;
    return uint32_t(v);
}

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// Counts a tile answer while it is made.
class Running {
public:
    // Raises the peak without a lock. A failed exchange reloads `seen`: with now = 3 and seen = 2,
    // if another thread stores 4 first, the loop ends and 4 stays.
    Running(std::atomic<size_t>& running, std::atomic<size_t>& peak) : running(running) {
        const size_t now = ++running;
        size_t seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    ~Running() { --running; }

private:
    std::atomic<size_t>& running;
};

} // namespace

Server::Server(Settings settings) : settings(std::move(settings)) {}

std::string Server::styleDocument(const std::string& style, const std::string& base) const {
    const int k = styleIndex(style);
    if (k < 0) {
        return {};
    }
    nlohmann::json document = {
        {"tilejson", "2.2.0"},
        {"name", kStyleInfo[k].label},
        {"format", "png"},
        {"minzoom", 0},
        {"maxzoom", kStyleInfo[k].maxZoom},
        {"tiles", {base + "/tiles/" + style + "/{z}/{x}/{y}.png"}},
    };
    if (kStyleInfo[k].limitZoom > 0) {
        document["limitzoom"] = kStyleInfo[k].limitZoom;
    }
    return document.dump();
}

std::array<uint8_t, 3> Server::tileColor(const std::string& style, int32_t z, int64_t x, int64_t y) {
    // An unknown style gets the colours of the first one instead of indexing with -1.
    const int k = std::max(styleIndex(style), 0);
    const uint32_t h = mix((uint64_t(uint32_t(z)) << 58) ^ (uint64_t(x) << 29) ^ uint64_t(y) ^ (uint64_t(k) << 62));
    // A hue of its own and a strong colour, so that no tile reads as the ground, the sky or the placeholder's
    // grey-blue; the dark style at half the value.
    const double hue = double(h % 3600) / 600.0;
    const double saturation = 0.6 + double((h >> 12) % 30) / 100.0;
    // Value runs from 0.70 to 0.94, or 0.35 to 0.47 for the dark style.
    const double value = (0.7 + double((h >> 20) % 25) / 100.0) * (k == 1 ? 0.5 : 1.0);
    const double chroma = value * saturation;
    // The middle channel of the HSV conversion: at hue 1.5 it is half the chroma, at hue 1.0 all
    // of it.
    const double second = chroma * (1.0 - std::abs(std::fmod(hue, 2.0) - 1.0));
    const double low = value - chroma;
    double rgb[3] = {0, 0, 0};
    switch (int(hue)) {
    case 0:
        rgb[0] = chroma, rgb[1] = second;
        break;
    case 1:
        rgb[0] = second, rgb[1] = chroma;
        break;
    case 2:
        rgb[1] = chroma, rgb[2] = second;
        break;
    case 3:
        rgb[1] = second, rgb[2] = chroma;
        break;
    case 4:
        rgb[0] = second, rgb[2] = chroma;
        break;
    default:
        rgb[0] = chroma, rgb[2] = second;
        break;
    }
    // The largest channel equals `value`, at most 0.94, so the rounded result stays within a byte.
    return {uint8_t(std::lround((rgb[0] + low) * 255.0)), uint8_t(std::lround((rgb[1] + low) * 255.0)),
            uint8_t(std::lround((rgb[2] + low) * 255.0))};
}

std::vector<uint8_t> Server::tilePng(const std::string& style, int32_t z, int64_t x, int64_t y) const {
    const size_t side = size_t(std::max(settings.tileSize, 1));
    const std::array<uint8_t, 3> rgb = tileColor(style, z, x, y);
    std::vector<uint8_t> pixels(side * side * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = rgb[0];
        pixels[i + 1] = rgb[1];
        pixels[i + 2] = rgb[2];
    }
    std::vector<uint8_t> png;
    stbi_write_png_to_func(appendBytes, &png, int(side), int(side), 3, pixels.data(), int(side * 3));
    return png;
}

// The handlers capture `this`, so this object must outlive the serving of requests.
void Server::attach(httplib::Server& server) {
    server.Get(R"(/styles/([^/]+)\.json)", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1];
        const std::string& suffix = settings.styleSuffix;
        // The strict comparison refuses a bare suffix and keeps the subtraction from wrapping.
        // "basic@2x" with suffix "@2x" leaves "basic".
        const bool suffixed =
            name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        const std::string base = "http://127.0.0.1:" + std::to_string(request.local_port);
        const std::string document =
            suffixed ? styleDocument(name.substr(0, name.size() - suffix.size()), base) : std::string();
        if (document.empty()) {
            response.status = 404;
            return;
        }
        response.set_content(document, "application/json");
    });
    // The digit limits keep stoi and stoll from overflowing, and a sign never matches.
    server.Get(R"(/tiles/([a-z]+)/(\d{1,2})/(\d{1,10})/(\d{1,10})\.png)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   // Counted before validation, so refused tiles also enter the peak, while
                   // `served` skips them.
                   const Running counted(running, peak);
                   const std::string style = request.matches[1];
                   const int32_t z = std::stoi(request.matches[2]);
                   const int64_t x = std::stoll(request.matches[3]);
                   const int64_t y = std::stoll(request.matches[4]);
                   // Testing z first keeps the shifts defined, as the pattern admits levels up to
                   // 99. At z = 3, x and y end at 7.
                   if (styleIndex(style) < 0 || z > 30 || x >= (int64_t(1) << z) || y >= (int64_t(1) << z)) {
                       response.status = 404;
                       return;
                   }
                   const std::vector<uint8_t> png = tilePng(style, z, x, y);
                   response.set_content(reinterpret_cast<const char*>(png.data()), png.size(), "image/png");
                   ++served;
               });
}

} // namespace Tulm::TileServer
