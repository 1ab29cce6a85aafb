#pragma once

// What the map tests share: cameras as the scene's visitor records them, a tile server in process with a cache
// folder of the test's own, and the frame loop that steps a tile tree while the engine consumes its uploads.
#include "ScratchFolder.h"
#include "TestServer.h"

#include "Tulm/Carto/Tile.h"
#include "Tulm/Carto/TileTree.h"
#include "Tulm/Carto/TilemapSource.h"
#include "Tulm/Core/Context.h"
#include "tile-server/TileServer.h"

#include <filament/Engine.h>
#include <math/mat4.h>
#include <math/vec4.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

namespace tiletest {

using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;

// A camera at `position` with the rotation columns `right`, `up` and `back` (it looks along -back), a vertical
// field of view of `fov` degrees over a `width` x `height` viewport, a far plane at `far` (0: at infinity, as the
// studio's cameras have it) and an orbit `distance`.
inline Tulm::TileTree::Camera camera(double3 position, double3 right, double3 up, double3 back, double far = 1000.0,
                                     double distance = 0.0, double fov = 90.0, double width = 800.0,
                                     double height = 600.0) {
    const double near = 1.0;
    mat4 projection = mat4::perspective(fov, width / height, near, far > 0 ? far : 1.0);
    if (far <= 0) {
        projection[2][2] = -1.0;
        projection[3][2] = -2.0 * near;
    }
    mat4 rotation;
    rotation[0] = double4(right, 0);
    rotation[1] = double4(up, 0);
    rotation[2] = double4(back, 0);
    return Tulm::TileTree::Camera::make(position, rotation, projection, width, height, distance);
}

// Straight down from `height` over (x, z), north up on the screen.
inline Tulm::TileTree::Camera topDown(double height, double far = 1000.0, double x = 0.0, double z = 0.0,
                                      double distance = 0.0) {
    return camera({x, height, z}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, far, distance);
}

// The stand-in tile server on a free loopback port, and a record of its basic style with tiles cached in a folder
// of the test's own.
struct ServedTiles {
    velmoratest::TestServer server;
    Tulm::TileServer::Server tiles;
    ScratchFolder scratch;

    explicit ServedTiles(Tulm::TileServer::Settings settings = {}) : tiles(settings) { tiles.attach(server.server); }
    bool start() { return server.start(); }
    std::string cacheFolder() const { return (scratch.path() / "tiles").string(); }
    Tulm::TilemapSourceData record(const std::string& path = "/tiles/basic/%d/%d/%d.png", int32_t maxZoom = 20) const {
        Tulm::TilemapSourceData r;
        r.urlTemplate = server.url(path);
        r.cacheNamePattern = cacheFolder() + "/tile_test_%d_%d_%d.png";
        r.maxZoom = maxZoom;
        return r;
    }
};

// Steps the tree a frame at a time, letting the engine run what it was given, until `done` holds or `limit` has
// passed; whether it held.
inline bool runFrames(Tulm::TileTree& tree, const Tulm::TileTree::Camera& view, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    Tulm::TileTree::Camera c = view;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        tree.update(c);
        c.changed = false;
        tree.getContext()->getEngine()->flushAndWait();
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Whether every selected tile is ready.
inline bool allReady(const Tulm::TileTree& tree) {
    return tree.selectedCount() > 0 && tree.drawList().size() == tree.selectedCount();
}

} // namespace tiletest
