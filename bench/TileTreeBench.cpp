// The web map's hot paths.
//
// BM_FootprintVisibility: one view footprint and the test of 10,000 ground cells (a 100 x 100 grid of 20-unit
// cells) for a camera 50 units up, 60 degrees down, as the tile tree asks them each frame. Floor: the plain
// frustum-box test of the same cells (Frustum::intersectsBox, no footprint and no pixel rule). Counters:
// microseconds a frame for each, their ratio, and how many cells each keeps.
//
// BM_OrbitToFullMap/warm:0 and /warm:1: a scripted orbit (24 frames 16 ms apart, 15 degrees each, 800 m from
// the target, 60 degrees down) over the tile server in process, then the last view held until every selected tile
// is ready; cold from an empty cache, warm from the cache an earlier run filled. On the no-op back end: the frame
// time is the tree's update and the engine's flush, not drawing. Floor: curl(1) fetching the tiles of the final
// map, eight at a time (--parallel-max 8, --parallel-immediate), into /dev/null. Counters: milliseconds from the
// orbit's start and from its end (the user's wait once the camera stands) to the full map, microseconds a frame, tiles
// fetched and shown, curl's milliseconds, and the ratio of the wait after the orbit to curl's.
#include "BenchFolder.h"

#include "Tulm/Carto/Tile.h"
#include "Tulm/Carto/TileTree.h"
#include "Tulm/Carto/TilemapSource.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Draw/Frustum.h"
#include "Tulm/Scene/NodeManager.h"
#include "services/LoopbackHost.h"
#include "tile-server/TileServer.h"

#include <benchmark/benchmark.h>
#include <filament/Engine.h>
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Pitched `pitch` radians down, turned `yaw` about the vertical, `distance` from the origin.
mat4 orbitRotation(double pitch, double yaw) {
    const double s = std::sin(pitch), c = std::cos(pitch);
    const mat4 turn = mat4::rotation(yaw, double3(0, 1, 0));
    mat4 tilt;
    tilt[0] = double4(1, 0, 0, 0);
    tilt[1] = double4(0, c, -s, 0);
    tilt[2] = double4(0, s, c, 0);
    return turn * tilt;
}

void BM_FootprintVisibility(benchmark::State& state) {
    const double pitch = M_PI / 3;
    const mat4 rotation = orbitRotation(pitch, 0.0);
    const mat4 projection = mat4::perspective(60.0, 16.0 / 9.0, 0.5, 5000.0);
    const double3 position(3, 50, 7);
    const Tulm::TileTree::Camera view = Tulm::TileTree::Camera::make(position, rotation, projection, 1920, 1080, 0.0);
    mat4 model = rotation;
    model[3] = double4(position, 1);
    const mat4 clipFromWorld = projection * inverse(model);
    std::vector<double3> centres;
    for (int i = 0; i < 100; ++i) {
        for (int j = 0; j < 100; ++j) {
            centres.emplace_back(-1000.0 + 20.0 * i + 10.0, 0.0, -1900.0 + 20.0 * j + 10.0);
        }
    }
    const double3 half(10, 0, 10);
    double ours = 0, floor = 0;
    int64_t kept = 0, floorKept = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        Tulm::TileTree::Footprint footprint;
        footprint.compute(view);
        kept = 0;
        for (const double3& c : centres) {
            kept += footprint.isVisible(c, half);
        }
        ours += seconds(start);
        start = std::chrono::steady_clock::now();
        Tulm::Impl::Frustum frustum;
        frustum.setMatrix(clipFromWorld);
        floorKept = 0;
        for (const double3& c : centres) {
            floorKept += frustum.intersectsBox(c, half);
        }
        floor += seconds(start);
        benchmark::DoNotOptimize(kept);
        benchmark::DoNotOptimize(floorKept);
    }
    const double n = double(state.iterations());
    state.counters["footprint_us"] = ours / n * 1e6;
    state.counters["floor_us"] = floor / n * 1e6;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0.0;
    state.counters["cells_kept"] = double(kept);
    state.counters["floor_cells_kept"] = double(floorKept);
}
BENCHMARK(BM_FootprintVisibility)->Unit(benchmark::kMicrosecond);

// The tile server on loopback, remembering the tiles it was asked for.
struct Served {
    Tulm::TileServer::Server tiles;
    httplib::Server http;
    Tulm::Services::LoopbackHost host;
    std::mutex mutex;
    std::vector<std::string> asked;

    Served() {
        http.new_task_queue = [] { return new httplib::ThreadPool(16); };
        http.Get(R"(/map/(\d+)/(\d+)/(\d+)\.png)", [this](const httplib::Request& request, httplib::Response& r) {
            {
                std::lock_guard lock(mutex);
                asked.push_back(request.path);
            }
            const auto png = tiles.tilePng("basic", std::stoi(request.matches[1]), std::stoll(request.matches[2]),
                                           std::stoll(request.matches[3]));
            r.set_content(reinterpret_cast<const char*>(png.data()), png.size(), "image/png");
        });
        host.start(http, 0);
    }
};

Tulm::Context* engineContext() {
    static Tulm::Context* context = [] {
        auto* c = new Tulm::Context(nullptr, 4);
        Tulm::NodeManager::install(*c);
        return c;
    }();
    return context;
}

struct Orbit {
    double fullMap = 0; // seconds from the start to the full map
    double settle = 0;  // seconds from the orbit's last move to the full map
    double frames = 0;  // seconds in the tree's frames
    int64_t frameCount = 0;
    std::vector<std::string> shown; // the final map's tiles, as paths of the server
};

Orbit orbit(const Tulm::TilemapSourceData& source) {
    Tulm::Context* context = engineContext();
    const mat4 projection = mat4::perspective(45.0, 16.0 / 9.0, 0.5, 1.0);
    mat4 infinite = projection;
    infinite[2][2] = -1.0;
    infinite[3][2] = -1.0;
    Orbit out;
    const auto start = std::chrono::steady_clock::now();
    Tulm::TileTree tree(context, &source);
    const auto frame = [&](const Tulm::TileTree::Camera& c) {
        const auto t = std::chrono::steady_clock::now();
        tree.update(c);
        context->getEngine()->flushAndWait();
        out.frames += seconds(t);
        ++out.frameCount;
    };
    Tulm::TileTree::Camera c;
    for (int k = 0; k < 24; ++k) {
        const mat4 rotation = orbitRotation(M_PI / 3, k * M_PI / 12);
        const double3 position = rotation[2].xyz * 800.0;
        c = Tulm::TileTree::Camera::make(position, rotation, infinite, 1280, 720, 800.0);
        frame(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    c.changed = false;
    const auto still = std::chrono::steady_clock::now();
    while (tree.drawList().size() < tree.selectedCount() && seconds(start) < 60.0) {
        frame(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    out.fullMap = seconds(start);
    out.settle = seconds(still);
    for (const Tulm::Tile* tile : tree.drawList()) {
        out.shown.push_back("/map/" + std::to_string(tile->level) + "/" + std::to_string(tile->x) + "/" +
                            std::to_string(tile->y) + ".png");
    }
    return out;
}

// curl(1) fetching `paths` of `base` eight at a time; its wall time in seconds, or a negative value.
double curlFloor(const std::string& base, const std::vector<std::string>& paths, const std::string& folder) {
    const std::string config = folder + "/curl.conf";
    {
        std::ofstream out(config);
        for (const std::string& path : paths) {
            out << "url = \"" << base << path << "\"\noutput = \"/dev/null\"\n";
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(
        ("curl -s --parallel --parallel-immediate --parallel-max 8 -K '" + config + "' > /dev/null 2>&1").c_str());
    return status == 0 ? seconds(start) : -1.0;
}

void BM_OrbitToFullMap(benchmark::State& state) {
    static BenchFolder folder("velmora-tile-bench");
    Served served;
    const bool warm = state.range(0) != 0;
    Tulm::TilemapSourceData source;
    source.urlTemplate = served.host.baseUrl() + "/map/%d/%d/%d.png";
    source.maxZoom = 17;
    Orbit total;
    size_t fetched = 0, shown = 0;
    double floor = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string cache = (folder.path() / ("cache" + std::to_string(warm ? 0 : ++run))).string();
        source.cacheNamePattern = cache + "/tile_bench_%d_%d_%d.png";
        if (warm) {
            orbit(source); // fills the cache
        }
        {
            std::lock_guard lock(served.mutex);
            served.asked.clear();
        }
        state.ResumeTiming();
        const Orbit o = orbit(source);
        state.PauseTiming();
        total.fullMap += o.fullMap;
        total.settle += o.settle;
        total.frames += o.frames;
        total.frameCount += o.frameCount;
        shown = o.shown.size();
        {
            std::lock_guard lock(served.mutex);
            fetched = served.asked.size();
        }
        const double f = curlFloor(served.host.baseUrl(), o.shown, folder.path().string());
        if (f < 0) {
            state.SkipWithError("curl failed");
            return;
        }
        floor += f;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["full_map_ms"] = total.fullMap / n * 1e3;
    state.counters["settle_ms"] = total.settle / n * 1e3;
    state.counters["frame_us"] = total.frameCount ? total.frames / double(total.frameCount) * 1e6 : 0.0;
    state.counters["tiles_fetched"] = double(fetched);
    state.counters["tiles_shown"] = double(shown);
    state.counters["curl_ms"] = floor / n * 1e3;
    state.counters["ratio"] = floor > 0 ? total.settle / floor : 0.0;
}
BENCHMARK(BM_OrbitToFullMap)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
