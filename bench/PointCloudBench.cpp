// The point-cloud node's whole-file load of 1,000,000 and 10,000,000 points, ascii and binary_compressed PCD
// (compressed files written by PCL's pcl_convert_pcd_ascii_binary), each beside PCL's own load of the same file
// (pcl_pcd2ply of pcl-tools as a child process: the load time it prints and its peak RSS; counters stay 0 when
// pcl-tools is absent). Then the bytes uploaded a frame while the camera orbits a 1,000,000-point cloud on the
// no-op back end, beside the floor of a full re-upload of the budget on every moved frame.
#include "BenchFolder.h"
#include "PointCloudBenchSupport.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/PointCloud/PointCloudImplAsciiGrid.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <benchmark/benchmark.h>
#include <filament/Engine.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

namespace {

using namespace filament::math;
using namespace pointcloudbench;

Tulm::Context* context() {
    static Tulm::Context* made = [] {
        auto* c = new Tulm::Context(nullptr, 4);
        Tulm::NodeManager::install(*c);
        Tulm::EventManager::install(*c);
        Tulm::TweenManager::install(*c);
        Tulm::ResourceManager::install(*c);
        Tulm::DrawList::install(*c);
        return c;
    }();
    return made;
}

const std::string& folder() {
    static const std::string made = [] {
        static const BenchFolder scratch("velmora-cloudbench");
        return scratch.path().string();
    }();
    return made;
}

// An ascii PCD of `n` points over 1 km x 1 km x 50 m (x y z rgb), and its compressed copy by PCL; "" when PCL is
// absent.
std::pair<std::string, std::string> cloudFiles(uint64_t n) {
    static std::map<uint64_t, std::pair<std::string, std::string>> made;
    if (auto it = made.find(n); it != made.end()) {
        return it->second;
    }
    const std::string ascii = folder() + "/cloud-" + std::to_string(n) + ".pcd";
    {
        std::ofstream out(ascii, std::ios::binary);
        out << "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH " << n
            << "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " << n << "\nDATA ascii\n";
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
        std::string text;
        char line[96];
        for (uint64_t i = 0; i < n; ++i) {
            text.append(line,
                        size_t(std::snprintf(line, sizeof(line), "%.7g %.7g %.7g %u\n", coordinate(rng),
                                             coordinate(rng) * 0.05f, coordinate(rng), unsigned(rng() & 0xFFFFFFu))));
            if (text.size() > (16u << 20) || i + 1 == n) {
                out.write(text.data(), std::streamsize(text.size()));
                text.clear();
            }
        }
    }
    std::string compressed = folder() + "/cloud-" + std::to_string(n) + "-compressed.pcd";
    const std::string command = "pcl_convert_pcd_ascii_binary " + ascii + " " + compressed + " 2 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        compressed.clear();
    }
    return made[n] = {ascii, compressed};
}

void BM_Load(benchmark::State& state) {
    const uint64_t n = uint64_t(state.range(0));
    const bool compressed = state.range(1) != 0;
    const auto files = cloudFiles(n);
    const std::string& path = compressed ? files.second : files.first;
    if (path.empty()) {
        state.SkipWithError("pcl-tools is needed to write the compressed file");
        return;
    }
    double total = 0, peakMB = 0;
    for (auto _ : state) {
        Tulm::PointCloud* cloud = nullptr;
        const auto [t, mb] = measure([&] { cloud = Tulm::PointCloud::create(context(), path.c_str()); });
        if (!cloud) {
            state.SkipWithError("the cloud did not load");
            return;
        }
        state.SetIterationTime(t);
        total += t;
        peakMB = std::max(peakMB, mb);
        cloud->destroy();
    }
    const Peer pcl = pclLoad("pcl_pcd2ply", path, folder());
    const double ms = total / double(state.iterations()) * 1e3;
    state.counters["ms"] = ms;
    state.counters["peak_rss_MB"] = peakMB;
    state.counters["pcl_ms"] = pcl.ms;
    state.counters["pcl_peak_rss_MB"] = pcl.peakMB;
    state.counters["ratio_to_pcl"] = pcl.ms > 0 ? ms / pcl.ms : 0;
    state.counters["ratio_rss_to_pcl"] = pcl.peakMB > 0 ? peakMB / pcl.peakMB : 0;
}
BENCHMARK(BM_Load)
    ->ArgsProduct({{1000000, 10000000}, {0, 1}})
    ->ArgNames({"points", "compressed"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

// A camera circling the cloud's centre at 300 m, one degree a frame, with a still frame after every tenth move.
void BM_OrbitUpload(benchmark::State& state) {
    const std::string path = cloudFiles(1000000).first;
    Tulm::PointCloud* cloud = Tulm::PointCloud::create(context(), path.c_str());
    auto* grid = cloud ? dynamic_cast<Tulm::PointCloudImplAsciiGrid*>(cloud->getImplementation()) : nullptr;
    if (!grid) {
        state.SkipWithError("the cloud did not load");
        return;
    }
    cloud->visibility.pointBudget = uint32_t(state.range(0));
    auto* screen = new Tulm::Screen(context());
    screen->setViewport(0, 0, 640, 480);
    screen->getCamera()->setCustomProjection(mat4::perspective(60.0, 640.0 / 480.0, 0.5, 5000.0), 0.5, 5000.0);
    cloud->setParent(screen->getScene()->getRoot());
    uint64_t frames = 0, moved = 0;
    const uint64_t before = grid->uploadedBytes();
    for (auto _ : state) {
        for (int step = 0; step < 360; ++step) {
            if (step % 10 != 9) {
                const double a = double(moved++) * M_PI / 180.0;
                const double3 eye(300.0 * std::cos(a), 80.0, 300.0 * std::sin(a));
                screen->getCamera()->setModelMatrix(mat4::lookAt(eye, double3(0.0), double3(0, 1, 0)));
            }
            cloud->endFrame();
            screen->prepare();
            ++frames;
            if (frames % 64 == 0) {
                context()->getEngine()->flushAndWait();
            }
        }
    }
    const double bytesPerFrame = double(grid->uploadedBytes() - before) / double(frames);
    // The floor: the whole budget sent again on every frame that moved.
    const double floorPerFrame = double(cloud->visibility.pointBudget) * 16.0 * double(moved) / double(frames);
    state.counters["bytes_per_frame"] = bytesPerFrame;
    state.counters["floor_bytes_per_frame"] = floorPerFrame;
    state.counters["ratio_to_floor"] = floorPerFrame > 0 ? bytesPerFrame / floorPerFrame : 0;
    cloud->destroy();
    context()->destroy(screen);
}
BENCHMARK(BM_OrbitUpload)->Arg(262144)->Arg(2097152)->ArgName("budget")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
