// The project's CRS conversion (CONVERT from Korea 2000 Central Belt 2010 to Web Mercator) over 1,000,000
// vertices of geometry items, against PROJ's cs2cs (proj-bin) converting the same points read from a file in the
// same iteration: `ratio` is ours / cs2cs (process start and text parsing are cs2cs's part of the work).
#include "DocumentBenchSupport.h"

#include "studio/interchange/CommandProjectConvertCRS.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/Layer.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include "Tulm/Coord/CRSCatalog.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using namespace DocumentBench;

// 100 items of 10,000 vertices each give the 1,000,000 points that both sides convert.
constexpr int kItems = 100;
constexpr int kVerticesPerItem = 10000;

const double3 kSource(200000.0, 0.0, -500000.0); // easting, altitude, -northing
// Same layout as kSource, so this origin lies at easting 14137000 and northing 4452000.
const double3 kTarget(14137000.0, 0.0, -4452000.0);

// Owns the project and the text file holding the same points. The constructor builds both in one
// pass, so the two sides get equal input, and the destructor disposes of the project and removes
// the file.
struct Fixture {
    Project* project = nullptr;
    std::string folder;
    std::string input;

    Fixture() {
        project = new Project();
        project->context = engineContext();
        project->root = project->create<StageGroup>("root");
        auto* stage = project->create<Stage>("Stage");
        stage->setGroup(project->root);
        project->root->members.push_back(stage);
        project->stages.push_back(stage);
        auto* layer = project->create<Layer>("Shapes");
        layer->setLayerType(LayerType::Shape);
        layer->stage = stage;
        stage->layers.push_back(layer);
        // A fixed seed repeats the same sequence of offsets on each run.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> spread(-5000.0, 5000.0);
        // mkdtemp replaces the X's in this array in place, so it must be writable and not a string
        // literal.
        char pattern[] = "/tmp/velmora-projectcrsbench-XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "";
        input = folder + "/points.txt";
        std::ofstream out(input);
        // Coordinates have six digits before the point, so 12 significant digits keep six
        // decimals; the stream's default of 6 would round to whole metres.
        out.precision(12);
        for (int i = 0; i < kItems; ++i) {
            auto* item = project->create<GeometryItem>("Shape");
            item->setLayer(layer);
            layer->items.push_back(item);
            Tulm::Impl::Feature& f = item->shape()->feature;
            f.setKind(Tulm::Impl::FeatureType::Lines);
            std::vector<Tulm::Impl::Feature::Vertex> line(kVerticesPerItem);
            for (auto& v : line) {
                // Vertices are offsets from kSource, up to 5 km each way, while the file takes
                // absolute coordinates: x = 100, z = 200 is written as northing 499800, easting
                // 200100.
                v = Tulm::Impl::Feature::Vertex(spread(random), 0.0, spread(random));
                out << (-v.z - kSource.z) << ' ' << (v.x + kSource.x) << '\n'; // northing first, as EPSG:5186
            }
            Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Polyline, line.data(), kVerticesPerItem);
        }
    }
    ~Fixture() {
        Project::dispose(project);
        std::remove(input.c_str());
        // rmdir removes only an empty folder, so the points file has to go first.
        rmdir(folder.c_str());
    }
};

void BM_ProjectConvertAgainstCs2cs(benchmark::State& state) {
    if (access("/usr/bin/cs2cs", X_OK) != 0) {
        state.SkipWithError("cs2cs (proj-bin) is not installed");
        return;
    }
    // Built on the first call that gets past the check above and kept until exit, so later calls
    // reuse it and its cost stays outside the timed loop.
    static Fixture fixture;
    const Tulm::Coord::CRS* korea = Tulm::Coord::CRSCatalog::find("EPSG:5186");
    const Tulm::Coord::CRS* mercator = Tulm::Coord::CRSCatalog::find("EPSG:3857");
    const std::string command = "cs2cs -f %.6f EPSG:5186 EPSG:3857 < " + fixture.input + " > /dev/null";
    double ours = 0.0;
    double peer = 0.0;
    for (auto _ : state) {
        CommandProjectConvertCRS convert(fixture.project, korea, mercator, kSource, kTarget, true);
        auto start = std::chrono::steady_clock::now();
        convert.redo();
        ours += seconds(start);
        state.PauseTiming();
        // Puts the geometry back untimed, so the next iteration's redo again starts from source
        // coordinates.
        convert.undo();
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cs2cs failed");
            break;
        }
        peer += seconds(start);
    }
    // peer stays 0 if the first cs2cs run fails, and the ratio is then reported as 0 rather than
    // dividing by zero.
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
    state.counters["ms_ours"] = ours * 1e3 / double(state.iterations());
    state.counters["ms_cs2cs"] = peer * 1e3 / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(kItems) * kVerticesPerItem);
}
// cs2cs runs in a child process, whose work this process's CPU time would miss, hence wall time.
BENCHMARK(BM_ProjectConvertAgainstCs2cs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
