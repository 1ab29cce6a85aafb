// Reading a stage GeoJSON export of 100,000 features (generated: polygons, some with holes or several parts, POIs,
// graph nodes and edges over ten layers) into the converter's model, beside GDAL's `ogrinfo -al -so` on the same
// file, which also reads every feature to count them and to find the extent. Time and peak RSS of one parse are
// measured in a child process, like the peer's; the benchmark's own time is of warm parses in this process.
#include "gltf-converter/Geojson.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int FeatureCount = 100000;

std::string uuidText(std::mt19937& random) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(22, 'A');
    for (char& c : text) {
        c = alphabet[random() % 64];
    }
    return text + "==";
}

// Written as text, feature by feature, so that the benchmark process itself stays small.
std::string makeStageExport() {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("velmora-stage-bench-" + std::to_string(::getpid()) + ".geojson"))
            .string();
    std::ofstream out(path);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> along(0, 2000), size(2, 20);
    char buffer[512];
    auto pos = [&](double x, double y) {
        std::snprintf(buffer, sizeof buffer, "[%.4f, %.4f]", 410000 + x, 5650000 + y);
        return std::string(buffer);
    };
    auto ring = [&](double x, double y, double w, double h) {
        std::string text = "[";
        for (const auto& [px, py] : {std::pair{x, y}, {x + w, y}, {x + w, y - h}, {x, y - h}, {x, y}}) {
            text += pos(px, py);
            text += ", ";
        }
        text.resize(text.size() - 2);
        return text += "]";
    };
    out << "{\"type\": \"FeatureCollection\", \"features\": [\n";
    std::vector<std::string> uuids;
    for (int i = 0; i < FeatureCount; ++i) {
        const double x = along(random), y = along(random), w = size(random), h = size(random);
        const int kind = i % 20; // 14 of 20 geometries, 3 POIs, 2 graph nodes, 1 edge
        const std::string uuid = uuidText(random);
        out << (i ? ",\n" : "") << "{\"type\": \"Feature\", \"geometry\": ";
        if (kind < 10) {
            out << "{\"coordinates\": [" << ring(x, y, w, h) << "], \"type\": \"Polygon\"}";
        } else if (kind < 12) {
            out << "{\"coordinates\": [" << ring(x, y, w, h) << ", " << ring(x + 1, y - 1, w / 2, h / 2)
                << "], \"type\": \"Polygon\"}";
        } else if (kind < 14) {
            out << "{\"coordinates\": [[" << ring(x, y, w, h) << "], [" << ring(x + w + 1, y, w, h)
                << "]], \"type\": \"MultiPolygon\"}";
        } else if (kind < 19) {
            out << "{\"type\": \"Point\", \"coordinates\": " << pos(x, y) << "}";
        } else {
            out << "{\"type\": \"LineString\", \"coordinates\": [" << pos(x, y) << ", " << pos(x + w, y - h) << "]}";
        }
        out << ", \"properties\": {";
        if (kind < 14) {
            out << "\"type\": 0, \"order\": " << i << ", \"layer\": " << i % 10 << ", \"mid\": " << i
                << ", \"uuid\": \"" << uuid << "\", \"name\": \"Room " << i << "\"";
            uuids.push_back(uuid);
        } else if (kind < 17) {
            out << "\"type\": 1, \"stage\": \"Ground\", \"layer\": " << i % 10 << ", \"order\": " << i
                << ", \"name_dp\": \"Shop " << i << "\", \"name_full\": \"Shop number " << i
                << "\", \"dp_code\": 310, \"ncode\": 4020, \"visibility\": 1, \"mid\": " << i << ", \"uuid\": \""
                << uuid << "\", \"geometry\": \"" << uuids.back() << "\"";
        } else if (kind < 19) {
            out << "\"type\": 2, \"transitType\": 1, \"weight\": 1.0, \"joints\": [], \"mid\": " << i
                << ", \"uuid\": \"" << uuid << "\", \"geometry\": \"" << (kind == 17 ? uuids.back() : "") << "\"";
        } else {
            out << "\"type\": 3, \"weights\": [1.0, 1.0], \"mid\": " << i << ", \"uuid\": \"" << uuid
                << "\", \"from\": \"" << uuids.front() << "\", \"to\": \"" << uuids.back() << "\"";
        }
        out << "}}";
    }
    out << "\n], \"version\": 2, \"layerName\": {";
    for (int l = 0; l < 10; ++l) {
        out << (l ? ", " : "") << "\"Layer " << l << "\": " << l;
    }
    out << "}}\n";
    return path;
}

const std::string& stageExport() {
    static const std::string path = makeStageExport();
    static const struct Remover {
        ~Remover() { std::filesystem::remove(path); }
    } remover;
    return path;
}

struct ProcessCost {
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

ProcessCost waitFor(pid_t pid, std::chrono::steady_clock::time_point start) {
    ProcessCost cost;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) == pid) {
        cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cost.peakMiB = usage.ru_maxrss / 1024.0;
        cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return cost;
}

// The peer, run once as a process: wall time and peak RSS.
const ProcessCost& ogrinfoCost() {
    static const ProcessCost cost = [] {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string path = stageExport();
        char* argv[] = {const_cast<char*>("ogrinfo"), const_cast<char*>("-al"), const_cast<char*>("-so"),
                        const_cast<char*>(path.c_str()), nullptr};
        pid_t pid = 0;
        const auto start = std::chrono::steady_clock::now();
        ProcessCost result;
        if (posix_spawnp(&pid, "ogrinfo", &actions, nullptr, argv, environ) == 0) {
            result = waitFor(pid, start);
        }
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }();
    return cost;
}

// Peak RSS of a child that parses the file once, and of one that does nothing (what the fork brings along).
ProcessCost childCost(bool parse) {
    const std::string path = stageExport();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 0;
        if (parse) {
            try {
                g2g::Geojson parsed(path);
                code = parsed.geometries().empty() ? 2 : 0;
            } catch (...) {
                code = 1;
            }
        }
        ::_exit(code);
    }
    return pid > 0 ? waitFor(pid, start) : ProcessCost{};
}

void BM_GeojsonParse(benchmark::State& state) {
    const std::string& path = stageExport();
    // The processes first and once, while this one is still small: a child starts with its parent's pages.
    static const ProcessCost base = childCost(false);
    static const ProcessCost ours = childCost(true);
    const ProcessCost& peer = ogrinfoCost();
    { g2g::Geojson warmUp(path); }
    double total = 0;
    for (auto _ : state) {
        // Timed with the release of the document, as the conversion releases it and ogrinfo exits.
        const auto start = std::chrono::steady_clock::now();
        {
            g2g::Geojson parsed(path);
            benchmark::DoNotOptimize(parsed.geometries().data());
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double seconds = total / double(state.iterations());
    if (!ours.ok || !peer.ok) {
        state.SkipWithError(!ours.ok ? "the parse failed" : "ogrinfo (gdal-bin) did not run");
        return;
    }
    state.counters["features"] = FeatureCount;
    state.counters["file_MiB"] = double(std::filesystem::file_size(path)) / (1024 * 1024);
    state.counters["peak_MiB"] = ours.peakMiB;
    state.counters["peak_over_fork_MiB"] = ours.peakMiB - base.peakMiB;
    state.counters["process_s"] = ours.seconds;
    state.counters["ogrinfo_s"] = peer.seconds;
    state.counters["ogrinfo_peak_MiB"] = peer.peakMiB;
    // Below 1: faster, or smaller, than ogrinfo. A fresh process against a fresh process (the first parse in a
    // process also pays for faulting in its memory), and this process's warm parses against the same run.
    state.counters["time_ratio"] = ours.seconds / peer.seconds;
    state.counters["warm_time_ratio"] = seconds / peer.seconds;
    state.counters["peak_ratio"] = ours.peakMiB / peer.peakMiB;
}
BENCHMARK(BM_GeojsonParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
