// Union of 10,000 overlapping polygons through ShapeOps::Union, against geosop (geos-bin) on the same polygons.
#include "Tulm/Shape/ShapeOps.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Tulm::Impl::Feature;
namespace ShapeOps = Tulm::ShapeOps;

// Both benchmarks count this many items per iteration, so their items-per-second figures compare
// directly.
constexpr int kPolygons = 10000;

// Rotated hexagons of radius 2 to 6 scattered over a 1,000 m square (plane 0: GEOS (x, y) is world (x, -y)).
const std::vector<Feature>& polygons() {
    // Built on the first call and kept until exit, so the pointers the union benchmark takes into
    // it stay valid. The fixed seed repeats the same draws on each run.
    static const std::vector<Feature> all = [] {
        std::mt19937 random(11);
        std::uniform_real_distribution<double> position(0.0, 1000.0), radius(2.0, 6.0), angle(0.0, 1.0);
        std::vector<Feature> out(kPolygons);
        for (Feature& f : out) {
            f.featureType = Tulm::Impl::FeatureType::Polygons;
            // Declarators are evaluated left to right, so reordering them changes which draw goes
            // to which value and so changes the polygons.
            const double cx = position(random), cy = position(random), r = radius(random), a0 = angle(random);
            Feature::Vertex v[6];
            for (int k = 0; k < 6; ++k) {
                const double a = a0 + k * M_PI / 3.0;
                // Negating y here is undone when the WKT is written: with cy = 10, r = 2 and a =
                // pi/2, z is -12 and geosop reads y = 12.
                v[k] = {cx + r * std::cos(a), 0.0, -(cy + r * std::sin(a))};
            }
            Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, v, 6);
        }
        return out;
    }();
    return all;
}

void BM_UnionOf10000Polygons(benchmark::State& state) {
    const auto& all = polygons();
    size_t rings = 0;
    for (auto _ : state) {
        // A fresh operation per iteration keeps results from piling up; filling its input list is
        // timed too.
        ShapeOps::ShapeOperation op;
        op.inputs.reserve(all.size());
        for (const Feature& f : all)
            op.inputs.push_back(&f);
        ShapeOps::Union(op);
        rings = op.outputs.empty() ? 0 : op.outputs[0].segments.size();
        benchmark::DoNotOptimize(op.outputs.data());
    }
    state.counters["rings"] = double(rings);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPolygons);
}
BENCHMARK(BM_UnionOf10000Polygons)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: geosop's unary union of the same polygons, collected into one geometry (WKT reading included).
void BM_GeosopUnionOf10000Polygons(benchmark::State& state) {
    if (access("/usr/bin/geosop", X_OK) != 0) {
        state.SkipWithError("geosop (geos-bin) is not installed");
        return;
    }
    // mkdtemp overwrites the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char dir[] = "/tmp/velmora-shapebench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string input = std::string(dir) + "/polygons.wkt";
    {
        // The enclosing block closes the stream, which flushes the file before geosop opens it.
        std::ofstream out(input);
        // 17 significant digits bring each double back exactly.
        out.precision(17);
        for (const Feature& f : polygons()) {
            out << "POLYGON((";
            for (const Feature::Vertex& v : f.vertices)
                out << v.x << ' ' << -v.z << ',';
            // WKT rings must end on their first point, so it is written again.
            out << f.vertices[0].x << ' ' << -f.vertices[0].z << "))\n";
        }
    }
    // Output is discarded, but process start-up and WKT formatting still count in the time.
    const std::string command = "geosop -c -a " + input + " unaryUnion -f wkt > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("geosop failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPolygons);
    // rmdir removes only empty folders, so the file goes first.
    std::remove(input.c_str());
    rmdir(dir);
}
// geosop runs in a child process, whose work this process's CPU time would miss; wall time
// includes it.
BENCHMARK(BM_GeosopUnionOf10000Polygons)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
