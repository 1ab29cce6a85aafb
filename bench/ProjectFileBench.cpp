// Saving and opening a project of 100,000 items (POIs, graph nodes and edges, polygons over ten layers of two
// stages) through the project file's writers and readers, beside the floor of this design: writing and parsing
// the same JSON text with nlohmann::json alone (dump of the built document, parse of the text). The counter
// "ratio" is our time over the floor's, measured in the same process. The open and save of the file actions
// (the loader building the current project, the saver writing beside and renaming) run beside `jq .` on the same
// file, the tool a user would reach for; their "ratio" is our time over jq's, and the peak resident sizes of this
// process and of jq are counters too.
#include "BenchFolder.h"
#include "studio/core/GlobalContext.h"
#include "studio/interchange/LoaderProject.h"
#include "studio/interchange/Saver.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include "Tulm/Core/Logger.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

using namespace Tulm::Studio::IntegrationUI;

namespace {

constexpr int ItemCount = 100000;

ProjectPointer makeProject() {
    ProjectPointer project(new Project());
    project->root = project->create<StageGroup>("Root");
    project->stageGroups.push_back(project->root);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> along(0.0, 500.0);
    int made = 0;
    for (int s = 0; s < 2; ++s) {
        auto* stage = project->create<Stage>("Stage " + std::to_string(s));
        stage->setGroup(project->root);
        project->root->members.push_back(stage);
        project->stages.push_back(stage);
        for (int l = 0; l < 5; ++l) {
            auto* layer = project->create<Layer>("Layer " + std::to_string(l));
            layer->stage = stage;
            stage->layers.push_back(layer);
            GraphNodeItem* previous = nullptr;
            GeometryItem* lastGeometry = nullptr;
            for (int i = 0; i < ItemCount / 10; ++i, ++made) {
                const double x = along(random), z = -along(random);
                Item* item = nullptr;
                switch (i % 4) {
                case 0: {
                    auto* g = project->create<GeometryItem>("Room " + std::to_string(made));
                    auto& f = g->shape()->feature;
                    f.setKind(Tulm::Impl::FeatureType::Polygons);
                    const Tulm::Impl::Feature::Vertex ring[] = {
                        {x, 0, z}, {x + 4, 0, z}, {x + 4, 0, z - 3}, {x, 0, z - 3}};
                    Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, ring, 4);
                    lastGeometry = g;
                    item = g;
                    break;
                }
                case 1: {
                    auto* p = project->create<POIItem>("");
                    p->displayText.texts[1] = "Shop " + std::to_string(made);
                    p->fullText.texts[1] = "Shop number " + std::to_string(made);
                    p->category = 4020;
                    p->setPosition(double3(x, 0.0, z));
                    p->setLinkedGeometry(lastGeometry);
                    item = p;
                    break;
                }
                case 2: {
                    auto* n = project->create<GraphNodeItem>("");
                    n->setPosition(double3(x, 0.0, z));
                    previous = n;
                    item = n;
                    break;
                }
                default: {
                    auto* e = project->create<GraphEdgeItem>("");
                    e->from = previous;
                    e->to = previous;
                    item = e;
                    break;
                }
                }
                item->setLayer(layer);
                layer->items.push_back(item);
            }
        }
    }
    return project;
}

struct Quiet : Tulm::Logger {
    void write(const char*) override {}
};

const std::string& projectText() {
    static const std::string text = [] {
        Tulm::Logger::install(new Quiet());
        ProjectPointer project = makeProject();
        return ProjectFile::toText(*project);
    }();
    return text;
}

template <typename F> double secondsOf(F&& f, int runs = 3) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_SaveProject(benchmark::State& state) {
    Tulm::Logger::install(new Quiet());
    ProjectPointer project = makeProject();
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(projectText());
    const double floor = secondsOf([&] { benchmark::DoNotOptimize(document.dump(4)); });
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ProjectFile::toText(*project));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = total / double(state.iterations()) / floor;
    state.counters["MiB"] = double(projectText().size()) / (1 << 20);
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadProject(benchmark::State& state) {
    Tulm::Logger::install(new Quiet());
    const std::string& text = projectText();
    const double floor = secondsOf([&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ProjectPointer project = ProjectFile::read(std::string_view(text), nullptr, "/bench/p.vlproj");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!project) {
            state.SkipWithError("the project does not read");
            break;
        }
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = total / double(std::max<int64_t>(1, state.iterations())) / floor;
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peak resident size of this process since the last reset (VmHWM), in MiB.
double peakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

// Starts the peak over from the present size, so a counter shows what one step needed.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The project file on disk, once per run, in a folder of its own that is removed at exit.
const std::string& projectFile() {
    static const BenchFolder folder("velmora-bench");
    static const std::string path = [] {
        if (folder.path().empty()) {
            return std::string();
        }
        const std::string file = (folder.path() / "big.vlproj").string();
        std::ofstream(file, std::ios::binary) << projectText();
        return file;
    }();
    return path;
}

// `jq .` reading the file and writing it out again, as the floor: its time and its peak resident size in MiB. It
// runs under a small Python parent, since a child forked from this process would count this process's pages.
std::pair<double, double> jqRun(const std::string& file) {
    const std::string command = "/usr/bin/python3 -c \"import resource, subprocess, sys; "
                                "subprocess.run(['jq', '.', sys.argv[1]], stdout=subprocess.DEVNULL, check=True); "
                                "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\" '" +
                                file + "'";
    double kib = 0.0;
    const double seconds = secondsOf(
        [&] {
            if (FILE* pipe = ::popen(command.c_str(), "r")) {
                if (std::fscanf(pipe, "%lf", &kib) != 1) {
                    kib = 0.0;
                }
                ::pclose(pipe);
            }
        },
        1);
    return {seconds, kib / 1024.0};
}

bool canCompare(benchmark::State& state, const std::string& file) {
    if (file.empty() || std::system("command -v jq > /dev/null") != 0) {
        state.SkipWithError("no scratch folder or no jq");
        return false;
    }
    return true;
}

// Our mean time and peak beside jq's on the file, as the counters.
void reportAgainstJq(benchmark::State& state, double total, double peak, const std::string& file) {
    const double ours = total / double(std::max<int64_t>(1, state.iterations()));
    const auto [floor, jqPeak] = jqRun(file);
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = ours / floor;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["jq_peak_rss_MiB"] = jqPeak;
}

void BM_OpenProjectFile(benchmark::State& state) {
    Tulm::Logger::install(new Quiet());
    const std::string& file = projectFile();
    if (!canCompare(state, file)) {
        return;
    }
    auto* global = Tulm::Studio::GlobalContext::Instance();
    resetPeak();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        LoaderProject loader;
        const bool opened = loader.OpenProject(file) != nullptr;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!opened) {
            state.SkipWithError("the project does not open");
            break;
        }
    }
    const double peak = peakMiB();
    Project::dispose(global->project);
    global->project = nullptr;
    reportAgainstJq(state, total, peak, file);
}
BENCHMARK(BM_OpenProjectFile)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SaveProjectFile(benchmark::State& state) {
    Tulm::Logger::install(new Quiet());
    const std::string& file = projectFile();
    if (!canCompare(state, file)) {
        return;
    }
    ProjectPointer project = makeProject();
    project->filePath = file;
    resetPeak();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool saved = Saver::Save(project.get());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!saved) {
            state.SkipWithError("the project does not save");
            break;
        }
    }
    reportAgainstJq(state, total, peakMiB(), file);
}
BENCHMARK(BM_SaveProjectFile)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
