#pragma once

// What the streaming tests share: binary PLY files written by the test, a private cache folder for the chunk
// files, waits on the conversion, and the chunk files read back.
#include "PointCloudTestSupport.h"

#include "Tulm/PointCloud/PointCloudStreamingManager.h"
#include "Tulm/PointCloud/TPoint.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace streamingtest {

// x, y, z and the three colour bytes, in the order a sort compares them.
struct Point {
    float x, y, z;
    uint8_t r, g, b;
    bool operator<(const Point& o) const { return std::tie(x, y, z, r, g, b) < std::tie(o.x, o.y, o.z, o.r, o.g, o.b); }
    bool operator==(const Point& o) const {
        return x == o.x && y == o.y && z == o.z && r == o.r && g == o.g && b == o.b;
    }
};

// A binary little-endian PLY of float x, y, z and uchar red, green, blue (15-byte records), written in blocks.
// `claimed` (when not 0) is the vertex count its header states.
inline void writePly(const std::string& path, const std::vector<Point>& points, uint64_t claimed = 0) {
    std::ofstream out(path, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\ncomment written by the streaming tests\nelement vertex "
        << (claimed ? claimed : points.size())
        << "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
           "property uchar blue\nend_header\n";
    std::vector<char> block;
    block.reserve(15 * 65536);
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const char* bytes = reinterpret_cast<const char*>(&p);
        block.insert(block.end(), bytes, bytes + 12);
        block.push_back(char(p.r));
        block.push_back(char(p.g));
        block.push_back(char(p.b));
        if (block.size() >= 15 * 65536 || i + 1 == points.size()) {
            out.write(block.data(), std::streamsize(block.size()));
            block.clear();
        }
    }
}

// Points on a grid of eighths (exact in float and in PCL's printed digits) inside the box, with random colours.
inline std::vector<Point> randomPoints(size_t count, float sx, float sy, float sz, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto eighths = [&](float extent) {
        std::uniform_int_distribution<int> steps(0, int(extent * 8.0f));
        return float(steps(random)) / 8.0f;
    };
    std::vector<Point> points(count);
    for (Point& p : points) {
        p = {eighths(sx), eighths(sy), eighths(sz), uint8_t(byte(random)), uint8_t(byte(random)),
             uint8_t(byte(random))};
    }
    return points;
}

// XDG_CACHE_HOME pointed at a fresh folder while it lives.
class CacheHome {
public:
    CacheHome() {
        const char* previous = std::getenv("XDG_CACHE_HOME");
        had = previous != nullptr;
        saved = previous ? previous : "";
        ::setenv("XDG_CACHE_HOME", folder.path.c_str(), 1);
    }
    ~CacheHome() {
        if (had) {
            ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }
    static std::string rootOf(const std::string& cacheHome) { return cacheHome + "/velmora/streaming"; }
    std::string root() const { return rootOf(folder.path); }
    std::string own() const { return root() + "/" + std::to_string(::getpid()); }
    pointcloudtest::TempFolder folder;

private:
    bool had = false;
    std::string saved;
};

// Polls until `done` holds, at most `seconds`; whether it did.
inline bool waitFor(const std::function<bool()>& done, double seconds = 60.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline bool converted(const std::string& path) {
    return waitFor([&] {
        const uint8_t s = Tulm::PointCloudStreamingManager::instance().state(path);
        return s == Tulm::PointCloudStreamingManager::DONE || s == Tulm::PointCloudStreamingManager::FAILED;
    });
}

// Every published chunk file of the conversion as points (alpha dropped), and the number of files; `whole`
// becomes false when a file is not a whole number of records or holds other than its record's count.
inline std::vector<Point> publishedPoints(const std::string& path, size_t& files, bool& whole) {
    const auto snapshot = Tulm::PointCloudStreamingManager::instance().getSnapshot(path);
    std::vector<Point> points;
    files = 0;
    whole = true;
    for (const auto& [key, count] : snapshot.counts) {
        std::vector<Tulm::PointCloudStreamingManager::ChunkRecord> records;
        snapshot.copyRecords(key, 0, count, records);
        for (const auto& record : records) {
            const std::string file =
                snapshot.directory + "/" + std::to_string(key) + "/" + std::to_string(record.fileIndex);
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            whole = whole && bytes.size() % 16 == 0 && bytes.size() / 16 == record.pointCount;
            for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
                Tulm::TPoint<float> t;
                std::memcpy(&t, bytes.data() + at, 16);
                whole = whole && t.color[3] == 255;
                points.push_back({t.x, t.y, t.z, t.color[0], t.color[1], t.color[2]});
            }
            ++files;
        }
    }
    return points;
}

} // namespace streamingtest
