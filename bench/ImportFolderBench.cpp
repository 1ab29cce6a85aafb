// Importing a folder of 50,000 files, nested up to nine levels, as the asset window's folder import does: the walk,
// the ascending order and one asset per file, in one undo group. The peer is `find -maxdepth 9 -type f` over the
// same tree, read to its end. `ratio` is import / find.
#include "DocumentBenchSupport.h"

#include "studio/interchange/AssetImport.h"
#include "studio/core/GlobalContext.h"
#include "studio/commands/CommandContext.h"
#include "studio/document/Project.h"
#include "studio/document/StageGroup.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentBench;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 50000;
constexpr int kPerFolder = 250;

// Folders of 250 files each, every fourth one nine levels down; a mix of importable and other extensions.
fs::path makeTree() {
    char pattern[] = "/tmp/velmora-importbench-XXXXXX";
    if (!mkdtemp(pattern)) {
        return {};
    }
    const fs::path root(pattern);
    static const char* const extensions[] = {".obj", ".png", ".glb", ".ply", ".txt"};
    fs::path folder;
    for (int i = 0; i < kFiles; ++i) {
        if (i % kPerFolder == 0) {
            const int index = i / kPerFolder;
            folder = root / ("f" + std::to_string(index));
            if (index % 4 == 0) {
                for (int level = 1; level < 9; ++level) {
                    folder /= "l" + std::to_string(level);
                }
            }
            fs::create_directories(folder);
        }
        std::ofstream(folder / ("file" + std::to_string(i) + extensions[i % 5]));
    }
    return root;
}

size_t findFiles(const fs::path& root) {
    const std::string command = "find '" + root.string() + "' -maxdepth 9 -type f";
    FILE* pipe = popen(command.c_str(), "r");
    size_t lines = 0;
    char line[4096];
    while (pipe && std::fgets(line, sizeof(line), pipe)) {
        ++lines;
    }
    if (pipe) {
        pclose(pipe);
    }
    return lines;
}

void BM_ImportFolder(benchmark::State& state) {
    const fs::path root = makeTree();
    if (root.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    Tulm::Studio::CommandManager& manager = CommandContext::Instance().manager;
    double ours = 0.0;
    double peer = 0.0;
    size_t imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Project* project = makeCurrentProject();
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        imported = AssetAction::ImportFolder(root.string());
        manager.flush();
        ours += seconds(start);

        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(findFiles(root));
        peer += seconds(start);

        state.PauseTiming();
        disposeCurrentProject(project);
        state.ResumeTiming();
    }
    state.counters["files"] = double(imported);
    state.counters["ratio"] = ours / std::max(peer, 1e-12);
    state.counters["ms_ours"] = ours * 1e3 / double(state.iterations());
    state.counters["ms_find"] = peer * 1e3 / double(state.iterations());
    std::error_code error;
    fs::remove_all(root, error);
}
BENCHMARK(BM_ImportFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
