// The streaming conversion of a generated binary little-endian PLY (x, y, z floats and red, green, blue bytes;
// 2 GB unless VELMORA_STREAMING_BENCH_MB says otherwise) against PCL reading the same file (libpcl-io's PLY reader
// into a PCLPointCloud2, the floor). Reported: `MB_per_s` of the conversion, `first_points_s` (the time until the
// first chunk files are published and a cloud can show points), `peak_rss_MB` (the process's high-water mark
// after the conversion; the file is written in blocks, so it is the conversion's), `pcl_s`, and `ratio` =
// conversion time / PCL's read time.
#include "BenchFolder.h"

#include "Tulm/PointCloud/PointCloudStreamingManager.h"

#include <benchmark/benchmark.h>
#include <pcl/PCLPointCloud2.h>
#include <pcl/io/ply_io.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Tulm::PointCloudStreamingManager;

BenchFolder& folder() {
    static BenchFolder f("velmora-streaming-bench");
    return f;
}

uint64_t fileMegabytes() {
    const char* value = std::getenv("VELMORA_STREAMING_BENCH_MB");
    const uint64_t mb = value ? std::strtoull(value, nullptr, 10) : 0;
    return mb > 0 ? mb : 2048;
}

// The PLY, written once per run in blocks of 65,536 records.
const std::string& source() {
    static const std::string path = [] {
        const std::string file = (folder().path() / "scan.ply").string();
        const uint64_t points = fileMegabytes() * 1024 * 1024 / 15;
        std::ofstream out(file, std::ios::binary);
        out << "ply\nformat binary_little_endian 1.0\nelement vertex " << points
            << "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
               "property uchar blue\nend_header\n";
        std::mt19937 random(17);
        std::uniform_real_distribution<float> x(0.0f, 4000.0f), y(0.0f, 3000.0f), z(0.0f, 80.0f);
        std::vector<char> block;
        block.reserve(15 * 65536);
        for (uint64_t i = 0; i < points; ++i) {
            const float p[3] = {x(random), y(random), z(random)};
            const char* bytes = reinterpret_cast<const char*>(p);
            block.insert(block.end(), bytes, bytes + 12);
            const uint32_t c = random();
            block.push_back(char(c));
            block.push_back(char(c >> 8));
            block.push_back(char(c >> 16));
            if (block.size() >= 15 * 65536 || i + 1 == points) {
                out.write(block.data(), std::streamsize(block.size()));
                block.clear();
            }
        }
        return file;
    }();
    return path;
}

double peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_ConvertBinaryPLY(benchmark::State& state) {
    // The chunk files go into the benchmark's own folder.
    ::setenv("XDG_CACHE_HOME", (folder().path() / "cache").c_str(), 1);
    const std::string& path = source();
    const double megabytes = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    PointCloudStreamingManager& manager = PointCloudStreamingManager::instance();
    double converting = 0.0, first = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        manager.request(path);
        manager.execute();
        bool seen = false;
        while (manager.state(path) < PointCloudStreamingManager::DONE) {
            if (!seen && !manager.getSnapshot(path).empty()) {
                seen = true;
                first += std::chrono::duration<double>(Clock::now() - start).count();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        converting += std::chrono::duration<double>(Clock::now() - start).count();
        if (manager.state(path) != PointCloudStreamingManager::DONE) {
            state.SkipWithError("the conversion failed");
            return;
        }
        manager.release(path);
        while (manager.running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const double n = double(state.iterations());
    state.counters["MB_per_s"] = megabytes * n / converting;
    state.counters["first_points_s"] = first / n;
    state.counters["peak_rss_MB"] = peakMegabytes();

    // The floor: PCL reads the same file into one blob.
    const auto start = Clock::now();
    pcl::PCLPointCloud2 cloud;
    pcl::PLYReader reader;
    if (reader.read(path, cloud) != 0) {
        state.SkipWithError("PCL did not read the file");
        return;
    }
    const double pcl = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["pcl_s"] = pcl;
    state.counters["ratio"] = converting / n / pcl;
    state.SetBytesProcessed(int64_t(megabytes * 1024 * 1024 * n));
}
BENCHMARK(BM_ConvertBinaryPLY)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
