// Importing a folder of 5,000 model and image files (8 KiB each, nested up to eight levels) through the folder
// import: the walk, one asset per file with its CRC-32 read from disk, in one undo group, then the frames that
// follow until the project is idle again (the asset dictionary takes the new assets). Reported: the total and the
// longest frame. The floor is a plain walk of the same tree computing zlib's crc32 of every file. `ratio` is
// total / floor.
#include "DocumentBenchSupport.h"

#include "studio/interchange/AssetImport.h"
#include "studio/core/GlobalContext.h"
#include "studio/commands/CommandContext.h"
#include "studio/document/Project.h"
#include "studio/document/StageGroup.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentBench;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 5000;
constexpr int kPerFolder = 100;
constexpr size_t kFileSize = 8192;
constexpr int kFramesAfter = 3;

fs::path makeTree() {
    char pattern[] = "/tmp/velmora-assetbench-XXXXXX";
    if (!mkdtemp(pattern)) {
        return {};
    }
    const fs::path root(pattern);
    static const char* const extensions[] = {".obj", ".png", ".glb", ".jpg"};
    std::mt19937 random(7);
    std::string bytes(kFileSize, '\0');
    fs::path folder;
    for (int i = 0; i < kFiles; ++i) {
        if (i % kPerFolder == 0) {
            const int index = i / kPerFolder;
            folder = root / ("f" + std::to_string(index));
            for (int level = 1; level < index % 8; ++level) {
                folder /= "l" + std::to_string(level);
            }
            fs::create_directories(folder);
        }
        std::generate(bytes.begin(), bytes.end(), [&random] { return char(random()); });
        std::ofstream(folder / ("file" + std::to_string(i) + extensions[i % 4]), std::ios::binary) << bytes;
    }
    return root;
}

// The floor: every regular file below the root read once and summed with zlib.
size_t walkAndChecksum(const fs::path& root) {
    size_t files = 0;
    std::vector<char> buffer(1 << 16);
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file()) {
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        uLong crc = crc32(0L, Z_NULL, 0);
        while (in) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), uInt(in.gcount()));
        }
        benchmark::DoNotOptimize(crc);
        ++files;
    }
    return files;
}

void BM_ImportAssetFolder(benchmark::State& state) {
    const fs::path root = makeTree();
    if (root.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    Tulm::Studio::CommandManager& manager = CommandContext::Instance().manager;
    double total = 0.0;
    double floor = 0.0;
    double longest = 0.0;
    size_t imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Project* project = makeCurrentProject();
        project->update();
        state.ResumeTiming();

        // The frame in which the popup is confirmed, then the frames after it.
        auto start = std::chrono::steady_clock::now();
        imported = AssetAction::ImportFolder(root.string());
        manager.flush();
        double frame = seconds(start);
        longest = std::max(longest, frame);
        total += frame;
        for (int i = 0; i < kFramesAfter; ++i) {
            const auto frameStart = std::chrono::steady_clock::now();
            project->selection().Update();
            project->update();
            manager.flush();
            frame = seconds(frameStart);
            longest = std::max(longest, frame);
            total += frame;
        }

        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(walkAndChecksum(root));
        floor += seconds(start);

        state.PauseTiming();
        if (project->assets.size() != imported) {
            state.SkipWithError("not every file became an asset");
        }
        disposeCurrentProject(project);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["files"] = double(imported);
    state.counters["ms_total"] = total * 1e3 / n;
    state.counters["ms_longest_frame"] = longest * 1e3;
    state.counters["ms_floor"] = floor * 1e3 / n;
    state.counters["ratio"] = total / std::max(floor, 1e-12);
    std::error_code error;
    fs::remove_all(root, error);
}
BENCHMARK(BM_ImportAssetFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
