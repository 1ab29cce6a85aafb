// Reading 10,000,000 points from binary PCD and binary PLY through readInformation, chooseReaders and the point
// and bounds readers, and the header step of a 10,000,000-point ascii PCD. Each is set beside the floor, one fread
// of the same data bytes into one buffer, and beside PCL's own reader on the same file (pcl_pcd2ply and
// pcl_ply2pcd of pcl-tools, run as child processes; their reported load time and the child's peak RSS; counters
// stay 0 when pcl-tools is absent). Files are generated into a temporary folder, warm in the page cache. Peak RSS
// is the growth of this process's high-water mark over the measured step (reset through /proc/self/clear_refs).
#include "BenchFolder.h"
#include "PointCloudBenchSupport.h"

#include "Tulm/PointCloud/PointCloudFileDetection.h"
#include "Tulm/PointCloud/PointCloudRecordReaders.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace Tulm::PointCloudFileFormat;
using namespace pointcloudbench;

constexpr uint64_t POINTS = 10000000;

struct Files {
    std::string folder, binaryPcd, asciiPcd, binaryPly;
};

template <typename T> void put(std::vector<char>& out, const T& value) {
    const char* bytes = reinterpret_cast<const char*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

const Files& files() {
    static const Files made = [] {
        Files f;
        static const BenchFolder scratch("velmora-pcbench");
        f.folder = scratch.path().string();
        f.binaryPcd = f.folder + "/cloud.pcd";
        f.asciiPcd = f.folder + "/cloud-ascii.pcd";
        f.binaryPly = f.folder + "/cloud.ply";
        const std::string header = "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH " +
                                   std::to_string(POINTS) + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " +
                                   std::to_string(POINTS) + "\n";
        std::ofstream pcd(f.binaryPcd, std::ios::binary), ascii(f.asciiPcd, std::ios::binary),
            ply(f.binaryPly, std::ios::binary);
        pcd << header << "DATA binary\n";
        ascii << header << "DATA ascii\n";
        ply << "ply\nformat binary_little_endian 1.0\nelement vertex " << POINTS
            << "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
               "property uchar blue\nend_header\n";
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
        std::vector<char> pcdBlock, plyBlock;
        std::string text;
        char line[96];
        for (uint64_t i = 0; i < POINTS; ++i) {
            const float x = coordinate(rng), y = coordinate(rng), z = coordinate(rng) * 0.05f;
            const uint32_t rgb = rng() | 0xFF000000u;
            put(pcdBlock, x);
            put(pcdBlock, y);
            put(pcdBlock, z);
            put(pcdBlock, rgb);
            put(plyBlock, x);
            put(plyBlock, y);
            put(plyBlock, z);
            plyBlock.push_back(char(rgb >> 16));
            plyBlock.push_back(char(rgb >> 8));
            plyBlock.push_back(char(rgb));
            text.append(line, std::snprintf(line, sizeof(line), "%.7g %.7g %.7g %u\n", x, y, z, rgb & 0xFFFFFFu));
            if (pcdBlock.size() >= (16 << 20) || i + 1 == POINTS) {
                pcd.write(pcdBlock.data(), std::streamsize(pcdBlock.size()));
                ply.write(plyBlock.data(), std::streamsize(plyBlock.size()));
                ascii.write(text.data(), std::streamsize(text.size()));
                pcdBlock.clear();
                plyBlock.clear();
                text.clear();
            }
        }
        return f;
    }();
    return made;
}

// The floor: the data bytes in one fread into one buffer.
void freadFloor(const std::string& path, uint64_t offset, uint64_t length) {
    // Given what the point reader's array gets: no zero-fill, huge pages where offered.
    const auto buffer = std::make_unique_for_overwrite<char[]>(length);
    const uintptr_t huge = 2u << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer.get()) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer.get()) + length) & ~(huge - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    std::fseek(file, long(offset), SEEK_SET);
    benchmark::DoNotOptimize(std::fread(buffer.get(), 1, length, file));
    std::fclose(file);
    benchmark::ClobberMemory();
}

// The floor of a pass that keeps nothing: the same bytes through one reused 1 MiB buffer.
void freadPieces(const std::string& path, uint64_t offset, uint64_t length) {
    std::vector<char> buffer(1 << 20);
    FILE* file = std::fopen(path.c_str(), "rb");
    std::fseek(file, long(offset), SEEK_SET);
    while (length > 0) {
        const size_t n = std::fread(buffer.data(), 1, std::min<uint64_t>(length, buffer.size()), file);
        if (n == 0) {
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        length -= n;
    }
    std::fclose(file);
}

void report(benchmark::State& state, double ours, double oursMB, double floor, double floorMB, const Peer& pcl) {
    const double runs = double(state.iterations());
    state.counters["ms"] = ours / runs * 1e3;
    state.counters["peak_rss_MB"] = oursMB;
    state.counters["floor_ms"] = floor / runs * 1e3;
    state.counters["floor_peak_rss_MB"] = floorMB;
    state.counters["ratio_to_floor"] = floor > 0 ? ours / floor : 0;
    state.counters["pcl_ms"] = pcl.ms;
    state.counters["pcl_peak_rss_MB"] = pcl.peakMB;
    state.counters["ratio_to_pcl"] = pcl.ms > 0 ? ours / runs * 1e3 / pcl.ms : 0;
    state.counters["points_per_s"] = benchmark::Counter(double(POINTS) * runs / ours);
}

// The whole read of a binary file: header step, readers, then every point.
void readBinary(benchmark::State& state, const std::string& path, const char* pclProgram) {
    Header::Information probe;
    if (readInformation(path.c_str(), probe) != READ_OK) {
        state.SkipWithError("header rejected");
        return;
    }
    auto ourRead = [&] {
        Header::Information info;
        readInformation(path.c_str(), info);
        BoundsReader bounds;
        PointReader points;
        chooseReaders(info, bounds, points);
        auto read = points(path.c_str(), info.pointCount, info.dataBegin, int16_t(info.colorBytes), info.offset);
        benchmark::DoNotOptimize(read.get());
    };
    auto floorRead = [&] { freadFloor(path, probe.dataBegin, probe.dataEnd - probe.dataBegin); };
    // The first touch of this much memory costs far more than any later one: once each, untimed.
    floorRead();
    ourRead();
    double ours = 0, oursMB = 0, floor = 0, floorMB = 0;
    bool oursFirst = false;
    for (auto _ : state) {
        // Whichever runs first pays for fresh memory from the host; the order alternates.
        oursFirst = !oursFirst;
        std::pair<double, double> o, f;
        if (oursFirst) {
            o = measure(ourRead);
            f = measure(floorRead);
        } else {
            f = measure(floorRead);
            o = measure(ourRead);
        }
        state.SetIterationTime(o.first);
        ours += o.first;
        oursMB = std::max(oursMB, o.second);
        floor += f.first;
        floorMB = std::max(floorMB, f.second);
    }
    report(state, ours, oursMB, floor, floorMB, pclLoad(pclProgram, path, files().folder));
}

void BM_BinaryPCDPoints(benchmark::State& state) {
    readBinary(state, files().binaryPcd, "pcl_pcd2ply");
}
BENCHMARK(BM_BinaryPCDPoints)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

void BM_BinaryPLYPoints(benchmark::State& state) {
    readBinary(state, files().binaryPly, "pcl_ply2pcd");
}
BENCHMARK(BM_BinaryPLYPoints)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The bounds pass over the same binary PCD: one pass, points not kept; its floor reads in 1 MiB pieces.
void BM_BinaryPCDBounds(benchmark::State& state) {
    const std::string& path = files().binaryPcd;
    Header::Information info;
    readInformation(path.c_str(), info);
    BoundsReader bounds;
    PointReader points;
    chooseReaders(info, bounds, points);
    double ours = 0, oursMB = 0, floor = 0, floorMB = 0;
    for (auto _ : state) {
        const auto [t, mb] = measure([&] {
            benchmark::DoNotOptimize(
                bounds(path.c_str(), info.pointCount, info.dataBegin, int16_t(info.colorBytes), info.offset));
        });
        const auto [f, fmb] = measure([&] { freadPieces(path, info.dataBegin, info.dataEnd - info.dataBegin); });
        state.SetIterationTime(t);
        ours += t;
        oursMB = std::max(oursMB, mb);
        floor += f;
        floorMB = std::max(floorMB, fmb);
    }
    report(state, ours, oursMB, floor, floorMB, Peer{});
}
BENCHMARK(BM_BinaryPCDBounds)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The ascii PCD: detection and the header step, which never touch the point lines. Parsing the lines belongs
// to the whole-file loader; PCL's figure is its full ascii load, for scale.
void BM_AsciiPCDHeader(benchmark::State& state) {
    const std::string& path = files().asciiPcd;
    Header::Information probe;
    readInformation(path.c_str(), probe);
    double ours = 0, oursMB = 0, floor = 0, floorMB = 0;
    for (auto _ : state) {
        const auto [t, mb] = measure([&] {
            Header::Information info;
            benchmark::DoNotOptimize(detect(path.c_str()));
            benchmark::DoNotOptimize(readInformation(path.c_str(), info));
        });
        const auto [f, fmb] = measure([&] { freadFloor(path, probe.dataBegin, probe.dataEnd - probe.dataBegin); });
        state.SetIterationTime(t);
        ours += t;
        oursMB = std::max(oursMB, mb);
        floor += f;
        floorMB = std::max(floorMB, fmb);
    }
    report(state, ours, oursMB, floor, floorMB, pclLoad("pcl_pcd2ply", path, files().folder));
}
BENCHMARK(BM_AsciiPCDHeader)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
