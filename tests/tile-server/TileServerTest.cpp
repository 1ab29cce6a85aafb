// The map-style and tile server's stand-in: its four style documents point back at it, its tiles are PNGs of the
// size asked (pngcheck and stb_image as oracles) in one colour each, and cells outside the quadtree are 404.
#include "ScratchFolder.h"
#include "TestServer.h"

#include "tile-server/TileServer.h"

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

using Tulm::TileServer::Server;

namespace {

// A tile server running for one test. The routes are attached before the server starts, and the
// client is made after it, because the port is read from the running host.
struct Running : velmoratest::TestServer {
    Server tiles;
    std::unique_ptr<httplib::Client> http;

    explicit Running(Tulm::TileServer::Settings settings = {}) : tiles(settings) {
        tiles.attach(server);
        EXPECT_TRUE(start());
        http = std::make_unique<httplib::Client>("127.0.0.1", host.port());
    }
    httplib::Client& client() { return *http; }
};

} // namespace

TEST(TileServer, StylesPointBackAtTheServer) {
    Running s;
    const struct {
        const char* style;
        int maxZoom;
        int limitZoom; // 0: none
    } styles[] = {{"basic", 22, 20}, {"dbasic", 20, 0}, {"satellite", 19, 0}, {"terrain", 18, 16}};
    for (const auto& style : styles) {
        SCOPED_TRACE(style.style);
        auto answer = s.client().Get((std::string("/styles/") + style.style + "@2x.json?fmt=png").c_str());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        const auto document = nlohmann::json::parse(answer->body);
        EXPECT_EQ(document["format"], "png");
        // {z}, {x} and {y} stay in the address as they are; a map client fills them in for each
        // tile.
        EXPECT_EQ(document["tiles"][0], s.url(std::string("/tiles/") + style.style + "/{z}/{x}/{y}.png"));
        EXPECT_EQ(document["maxzoom"], style.maxZoom);
        EXPECT_EQ(document.contains("limitzoom"), style.limitZoom != 0);
    }
    // In turn: a known style without "@2x", an unknown style, and an empty style name.
    for (const char* path : {"/styles/basic.json", "/styles/streets@2x.json", "/styles/@2x.json"}) {
        auto answer = s.client().Get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 404) << path;
    }
}

TEST(TileServer, TilesArePngsOfOneColourEach) {
    ScratchFolder folder;
    Running s;
    const std::string path = (folder.path() / "tile.png").string();
    // Level 13 has 8192 cells a side, numbered 0 to 8191, so this tile touches the middle of the
    // map.
    auto answer = s.client().Get("/tiles/basic/13/4096/4095.png");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "image/png");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before pngcheck and stb_image open it.
    std::ofstream(path, std::ios::binary) << answer->body;
    EXPECT_EQ(std::system(("pngcheck -q '" + path + "' > /dev/null").c_str()), 0) << "pngcheck";
    int w = 0, h = 0, c = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &c, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    const auto rgb = Server::tileColor("basic", 13, 4096, 4095);
    // The first texel, the end of the first row, the middle (row 256, column 256) and the last
    // one. The load above asked for 3 channels, hence the step of 3.
    for (const int texel : {0, 511, 512 * 256 + 256, 512 * 512 - 1}) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(pixels[texel * 3 + k], rgb[size_t(k)]) << texel;
        }
    }
    stbi_image_free(pixels);
    EXPECT_EQ(s.tiles.tilesServed(), 1u);

    // Neighbours, levels and styles differ; no tile is dark enough to pass for the ground.
    std::set<std::array<uint8_t, 3>> colours;
    // Level 2 has 4 x 4 cells. The set drops repeats, so a size of 16 means that no two tiles
    // share a colour.
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            const auto colour = Server::tileColor("basic", 2, x, y);
            colours.insert(colour);
            EXPECT_GT(std::max({colour[0], colour[1], colour[2]}), 150);
        }
    }
    EXPECT_EQ(colours.size(), 16u);
    EXPECT_NE(Server::tileColor("basic", 3, 0, 0), Server::tileColor("basic", 2, 0, 0));
    EXPECT_NE(Server::tileColor("dbasic", 2, 0, 0), Server::tileColor("basic", 2, 0, 0));

    // Outside the quadtree, or of no style.
    for (const char* outside :
         {"/tiles/basic/1/2/0.png", "/tiles/basic/1/0/2.png", "/tiles/basic/31/0/0.png", "/tiles/streets/1/0/0.png"}) {
        // Level 1 has cells 0 and 1 only, so a 2 lies outside in either direction. Level 31 is
        // refused although cell 0/0 would exist at any depth, and "streets" is no style.
        answer = s.client().Get(outside);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 404) << outside;
    }
    // Another tile size, for the tests of tiles that are not 512 pixels.
    Running small({"@2x", 256});
    answer = small.client().Get("/tiles/basic/0/0/0.png");
    ASSERT_TRUE(answer);
    // Reads the size from the image's header without decoding the pixels.
    ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const unsigned char*>(answer->body.data()),
                                      int(answer->body.size()), &w, &h, &c));
    EXPECT_EQ(w, 256);
}
