// GeoJSON export and import of 100,000 features (50,000 square rooms and 50,000 POIs in two layers of one stage),
// beside ogr2ogr (gdal-bin) converting the same exported file GeoJSON to GeoJSON, run from this program. The
// counter "ratio" is our time over ogr2ogr's; without ogr2ogr it is 0 and "ogr2ogr_ms" is -1.
#include "BenchFolder.h"

#include "studio/document/ExporterGeoJSON.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/ImporterGeoJSON.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/Provider.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include "Tulm/Core/Logger.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Two benchmarks share one exported file and one ogr2ogr measurement, each made on first use and
// then kept in a function's static. makeStage builds the project, filled for exporting or with
// empty layers for importing, and secondsOf times just the work of interest. The sums go to
// report, which adds the peer's time and the size of the shared file. The peer is started directly
// through run, without a shell, so its time holds no shell startup.
extern char** environ;

using namespace Tulm::Studio::IntegrationUI;

namespace {

constexpr int FeatureCount = 100000;

// Swallows log messages so that their output does not add to the times.
struct Quiet : Tulm::Logger {
    void write(const char*) override {}
};

struct Scene {
    ProjectPointer project;
    Stage* stage = nullptr;
};

// Both layers exist even when filled is false, since the import needs a layer to target. One
// random engine with a fixed seed serves both layers in turn, so repeated calls place the same
// features.
Scene makeStage(bool filled) {
    Scene scene{ProjectPointer(new Project()), nullptr};
    Project& project = *scene.project;
    project.root = project.create<StageGroup>("Root");
    project.stageGroups.push_back(project.root);
    scene.stage = project.create<Stage>("Ground");
    scene.stage->setGroup(project.root);
    project.root->members.push_back(scene.stage);
    project.stages.push_back(scene.stage);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> along(0.0, 500.0);
    for (int l = 0; l < 2; ++l) {
        auto* layer = project.create<Layer>(l == 0 ? "Rooms" : "POI");
        layer->stage = scene.stage;
        layer->orderNumber = l;
        scene.stage->layers.push_back(layer);
        // Half the features go to each layer, 50,000 and 50,000, and numbering restarts at 0 in
        // the second.
        for (int i = 0; filled && i < FeatureCount / 2; ++i) {
            const double x = along(random), z = -along(random);
            Item* item = nullptr;
            if (l == 0) {
                auto* g = project.create<GeometryItem>("Room " + std::to_string(i));
                auto& f = g->shape()->feature;
                f.setKind(Tulm::Impl::FeatureType::Polygons);
                // The corners run around a 4 by 3 rectangle, and the first is not repeated at the
                // end.
                const Tulm::Impl::Feature::Vertex ring[] = {{x, 0, z}, {x + 4, 0, z}, {x + 4, 0, z - 3}, {x, 0, z - 3}};
                Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, ring, 4);
                item = g;
            } else {
                auto* p = project.create<POIItem>("");
                // The POI is created with an empty name; its text is put in displayText instead.
                p->displayText.texts[1] = "Shop " + std::to_string(i);
                p->setPosition(double3(x, 0.0, z));
                item = p;
            }
            item->orderNumber = i;
            item->setLayer(layer);
            layer->items.push_back(item);
        }
    }
    return scene;
}

std::filesystem::path folder() {
    static const std::filesystem::path path = [] {
        // Static so that the folder remains after the lambda returns, for as long as the program
        // uses the path.
        static const BenchFolder scratch("velmora-bench");
        return scratch.path().empty() ? std::filesystem::path("/tmp") : scratch.path();
    }();
    return path;
}

// The exported file every benchmark works on, made once.
const std::string& exportedFile() {
    static const std::string file = [] {
        // Installed before the export, and so before any timed work, because both benchmarks call
        // this function ahead of their loops.
        Tulm::Logger::install(new Quiet());
        Scene scene = makeStage(true);
        ExporterGeoJSON exporter;
        exporter.targets = {scene.stage};
        const std::string path = (folder() / "stage.geojson").string();
        exporter.exportAs(path);
        return path;
    }();
    return file;
}

// Returns true only if the program started, ended normally and exited with 0. The arguments are
// taken by value because posix_spawnp wants writable strings, and these copies stay alive until
// the child has been waited for.
bool run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    // The argument array must end with a null pointer, or the spawn would read past its end.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These two actions take effect in the child only: its standard output and error are discarded
    // while ours stay as they are.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Searches PATH for the program and hands on our environment. It returns an error number, not
    // -1, so 0 is the only success.
    const bool spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: if the spawn failed, pid is not a child of ours and waitpid must not run.
    // A child killed by a signal fails WIFEXITED and counts as a failure.
    return spawned && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename F> double secondsOf(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ogr2ogr reading the export and writing it again as GeoJSON, best of three; -1 without ogr2ogr.
double ogr2ogrSeconds() {
    // Measured once per process, so both benchmarks are compared with the same figure. A failed
    // run ends the attempts and keeps -1 for good.
    static const double seconds = [] {
        const std::string out = (folder() / "ogr.geojson").string();
        double best = -1.0;
        for (int i = 0; i < 3; ++i) {
            std::filesystem::remove(out);
            bool ok = false;
            // exportedFile() is evaluated inside the timed call, which costs next to nothing only
            // because the file already exists by then.
            const double t = secondsOf([&] { ok = run({"ogr2ogr", "-f", "GeoJSON", out, exportedFile()}); });
            if (!ok) {
                return -1.0;
            }
            best = best < 0.0 ? t : std::min(best, t);
        }
        return best;
    }();
    return seconds;
}

// Turns the summed seconds into a mean per iteration before comparing. With 3 s over 3 iterations
// and a peer of 0.5 s the ratio is 2; a peer of -1 gives 0.
void report(benchmark::State& state, double total) {
    const double peer = ogr2ogrSeconds();
    state.counters["ogr2ogr_ms"] = peer < 0.0 ? -1.0 : peer * 1e3;
    state.counters["ratio"] = peer > 0.0 ? total / double(state.iterations()) / peer : 0.0;
    // Size of the shared export in units of 1,048,576 bytes, so 20,971,520 bytes show as 20.
    state.counters["MiB"] = double(std::filesystem::file_size(exportedFile())) / (1 << 20);
}

void BM_ExportGeoJSON(benchmark::State& state) {
    // The result is dropped on purpose: the call makes the shared file and installs the quiet
    // logger before anything is timed.
    exportedFile();
    Scene scene = makeStage(true);
    ExporterGeoJSON exporter;
    exporter.targets = {scene.stage};
    const std::string path = (folder() / "ours.geojson").string();
    double total = 0.0;
    for (auto _ : state) {
        total += secondsOf([&] { benchmark::DoNotOptimize(exporter.exportAs(path)); });
    }
    report(state, total);
}
BENCHMARK(BM_ExportGeoJSON)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportGeoJSON(benchmark::State& state) {
    const std::string& file = exportedFile();
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene = makeStage(false);
        // A new importer and an empty project for each iteration, so that readFeatures and the
        // layer start fresh; setting them up is not timed.
        ImporterGeoJSON importer;
        // Only the first layer is a target, so rooms and POIs both go into it.
        importer.targets = {scene.stage->layers[0]};
        state.ResumeTiming();
        total += secondsOf([&] {
            // Preparing from the file and adding to the project are timed together as one import.
            importer.prepare(file);
            importer.importAs(*scene.project, Provider::Append);
        });
        state.PauseTiming();
        // The layer is General: it takes every room and every named POI.
        if (importer.readFeatures != FeatureCount) {
            state.SkipWithError("the import did not read every feature");
        }
        // The project with its 100,000 items is released before the timer resumes, which keeps the
        // teardown out of the reported time.
        scene.project.reset();
        state.ResumeTiming();
    }
    report(state, total);
}
BENCHMARK(BM_ImportGeoJSON)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
