// The GeoJSON actions on 100,000 square rooms in a project in UTM zone 52N: export and import, each as-is and
// converted to and from web mercator, beside ogr2ogr (gdal-bin) doing the same conversion of the same file. The
// counter "ratio" is our time over ogr2ogr's (best of three); without ogr2ogr it is 0 and "ogr2ogr_ms" is -1.
#include "BenchFolder.h"

#include "studio/interchange/ConfirmBoxDelegatorExportGeoJSONOptions.h"
#include "studio/interchange/GeoJSONActions.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/Layer.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include "Tulm/Coord/CRSCatalog.h"
#include "Tulm/Core/Logger.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

using namespace Tulm::Studio::IntegrationUI;

namespace {

// Each benchmark builds a one-layer project with makeScene, sums the seconds of the action alone
// through secondsOf, and hands the sum to report together with the peer time from ogr2ogrSeconds.
// The files made by exportedFile feed the import and the peer runs, so our own exporter has to
// work before either can be measured. The exported files, our timed output and the peer's output
// share the one folder that folder() picks on first use.
constexpr int FeatureCount = 100000;
// Somewhere in Seoul, in UTM 52N metres (the project's origin).
constexpr double OriginE = 323000.0;
constexpr double OriginN = 4152000.0;

// Drops every message, so that writing log lines does not count in the measured times.
struct Quiet : Tulm::Logger {
    void write(const char*) override {}
};

// The layer is a bare pointer to an object created through the project, so it is used only while
// the project is held.
struct Scene {
    ProjectPointer project;
    Layer* rooms = nullptr;
};

// With filled false the layer stays empty, which lets an import be checked by counting its items.
// The seed is fixed, so each filled scene in a run has the same rooms.
Scene makeScene(bool filled, bool withCRS) {
    Scene scene{ProjectPointer(new Project()), nullptr};
    Project& project = *scene.project;
    if (withCRS) {
        project.crs = Tulm::Coord::CRSCatalog::find("EPSG:32652");
        // The large eastings and northings are kept here, while the rooms themselves stay near a
        // local origin, with x from 0 to about 2004.
        project.crsOffset = double3(OriginE, OriginN, 0.0);
    }
    project.root = project.create<StageGroup>("Root");
    project.stageGroups.push_back(project.root);
    Stage* stage = project.create<Stage>("Ground");
    stage->setGroup(project.root);
    project.root->members.push_back(stage);
    project.stages.push_back(stage);
    scene.rooms = project.create<Layer>("Rooms");
    scene.rooms->setLayerType(LayerType::Shape);
    scene.rooms->stage = stage;
    stage->layers.push_back(scene.rooms);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> along(0.0, 2000.0);
    for (int i = 0; filled && i < FeatureCount; ++i) {
        const double x = along(random), z = -along(random);
        auto* room = project.create<GeometryItem>("Room");
        auto& f = room->shape()->feature;
        f.setKind(Tulm::Impl::FeatureType::Polygons);
        // Four corners without repeating the first. For x = 10 and z = -20 they are (10, -20),
        // (14, -20), (14, -23) and (10, -23), a room of 4 by 3.
        const Tulm::Impl::Feature::Vertex ring[] = {{x, 0, z}, {x + 4, 0, z}, {x + 4, 0, z - 3}, {x, 0, z - 3}};
        Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, ring, 4);
        room->orderNumber = i;
        // The link is set in both directions by hand: the item knows its layer, and the next line
        // lists it in the layer.
        room->setLayer(scene.rooms);
        scene.rooms->items.push_back(room);
    }
    return scene;
}

const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        // Static, so the scratch folder outlives this lambda and stays for the whole run. An empty
        // path from it means falling back to /tmp.
        static const BenchFolder scratch("velmora-bench");
        return scratch.path().empty() ? std::filesystem::path("/tmp") : scratch.path();
    }();
    return path;
}

GeoJSONExportOptions optionsFor(const Project& project, bool convert) {
    GeoJSONExportOptions options = GeoJSONExportOptions::defaultsFor(&project);
    // The target CRS below is filled in either way; this flag is what differs between the two
    // cases.
    options.asIs = !convert;
    options.targetCRS = Tulm::Coord::CRSCatalog::find("EPSG:3857");
    return options;
}

// The file each case reads: our export as-is or in web mercator, made once.
const std::string& exportedFile(bool converted) {
    // Keyed by whether the file is converted. References into a std::map survive later insertions,
    // so a caller may keep the returned string while the other file is made.
    static std::map<bool, std::string> files;
    auto it = files.find(converted);
    if (it == files.end()) {
        // The import benchmark installs no logger itself; it gets the quiet one through this
        // function.
        Tulm::Logger::install(new Quiet());
        Scene scene = makeScene(true, true);
        const std::string path = (folder() / (converted ? "mercator.geojson" : "utm.geojson")).string();
        ExportGeoJSONList(optionsFor(*scene.project, converted), {scene.rooms}, path, scene.project.get());
        it = files.emplace(converted, path).first;
    }
    return it->second;
}

template <typename F> double secondsOf(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ogr2ogr converting the file with the options, best of three; -1 without ogr2ogr.
double ogr2ogrSeconds(const std::string& input, const std::string& options) {
    if (std::system("command -v ogr2ogr >/dev/null 2>&1") != 0) {
        return -1.0;
    }
    const std::string out = (folder() / "ogr.geojson").string();
    double best = -1.0;
    for (int i = 0; i < 3; ++i) {
        // Clears the result of the previous run so that each run writes a new file; on the first
        // pass there is nothing to remove, which is no error.
        std::filesystem::remove(out);
        int status = -1;
        const double t = secondsOf([&] {
            // The time includes starting the shell and the program, not just the conversion. The
            // output path comes before the input, as ogr2ogr expects.
            status = std::system(("ogr2ogr -f GeoJSON " + options + " '" + out + "' '" + input + "' >/dev/null 2>&1")
                                     .c_str());
        });
        if (status != 0) {
            return -1.0;
        }
        // The negative start value marks that no run has finished. Times of 1.2, 1.0 and 1.1 s
        // give 1.2, then 1.0, then 1.0.
        best = best < 0.0 ? t : std::min(best, t);
    }
    return best;
}

// The total covers all iterations while the peer is a single run, hence the division. A total of
// 1.5 s over 3 iterations against a peer of 0.25 s gives 0.5 / 0.25, a ratio of 2.
void report(benchmark::State& state, double total, double peer) {
    state.counters["ogr2ogr_ms"] = peer < 0.0 ? -1.0 : peer * 1e3;
    state.counters["ratio"] = peer > 0.0 ? total / double(state.iterations()) / peer : 0.0;
}

// The scene is built once, before the loop, and every iteration exports it to the same path. The
// peer runs after the loop, so neither its runs nor the making of its input enter the total.
void BM_ExportAction(benchmark::State& state) {
    const bool convert = state.range(0) != 0;
    Tulm::Logger::install(new Quiet());
    Scene scene = makeScene(true, true);
    const GeoJSONExportOptions options = optionsFor(*scene.project, convert);
    const std::string path = (folder() / "ours.geojson").string();
    double total = 0.0;
    for (auto _ : state) {
        total += secondsOf([&] {
            benchmark::DoNotOptimize(ExportGeoJSONList(options, {scene.rooms}, path, scene.project.get()));
        });
    }
    // The peer converts our as-is file the same way.
    report(state, total,
           ogr2ogrSeconds(exportedFile(false), convert ? "-s_srs EPSG:32652 -t_srs EPSG:3857" : "-a_srs EPSG:32652"));
}
BENCHMARK(BM_ExportAction)->Arg(0)->Arg(1)->ArgName("convert")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportAction(benchmark::State& state) {
    const bool convert = state.range(0) != 0;
    // Called before the loop so that making the file on first use is not timed.
    const std::string& file = exportedFile(convert);
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // Only the converting case gives the project a CRS to convert into; the as-is case imports
        // into a project without one.
        Scene scene = makeScene(false, convert);
        state.ResumeTiming();
        total += secondsOf([&] { ImportGeoJSONFile(file, {scene.rooms}, scene.project.get()); });
        state.PauseTiming();
        if (scene.rooms->items.size() != size_t(FeatureCount)) {
            state.SkipWithError("the import did not read every feature");
        }
        // Frees the imported items while the timer is paused; left to the end of the loop body,
        // this would run after timing resumes.
        scene.project.reset();
        state.ResumeTiming();
    }
    // The peer reads the same file as the import. With no options it only reads and rewrites it;
    // otherwise it converts back to the project's CRS.
    report(state, total, ogr2ogrSeconds(file, convert ? "-t_srs EPSG:32652" : ""));
}
BENCHMARK(BM_ImportAction)->Arg(0)->Arg(1)->ArgName("convert")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
