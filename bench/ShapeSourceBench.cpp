// Reading a 100,000-object polyline-Z shapefile through our shapefile source, against shapelib's own
// SHPOpen/SHPReadObject/SHPDestroyObject loop on the same file (the floor); and the shape-file node's whole load
// (reading, re-centring, simplification) against the same floor. The "ratio" counters are ours / floor.
#include "BenchFolder.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Format/ShapeFileNode.h"
#include "Tulm/Format/ShapeObjectIteratorSHP.h"
#include "Tulm/Runtime/ContextFactory.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

// Also the factor that turns iterations into items processed in the floor benchmark.
constexpr int kObjects = 100000;

// Polylines of 2 to 12 vertices at UTM-sized coordinates, written once with shapelib.
const std::string& shapefile() {
    // The lambda runs once, on the first call, and later calls return the stored path. The scratch
    // folder is static too: a plain local would be destroyed when the lambda returns, before any
    // pass has read the file.
    static const std::string path = [] {
        static const BenchFolder scratch("velmora-bench");
        if (scratch.path().empty()) {
            std::abort();
        }
        const std::string folder = scratch.path().string();
        const std::string file = folder + "/roads.shp";
        SHPHandle out = SHPCreate(file.c_str(), SHPT_ARCZ);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> east(300000.0, 310000.0), north(4000000.0, 4010000.0), step(-20.0, 20.0),
            height(0.0, 50.0);
        std::uniform_int_distribution<int> count(2, 12);
        double x[12], y[12], z[12];
        for (int i = 0; i < kObjects; ++i) {
            const int n = count(random);
            x[0] = east(random);
            y[0] = north(random);
            z[0] = height(random);
            // A random walk from a start inside a 10 km square: each step moves at most 20 in x
            // and y and 2 in z, so a polyline of 12 vertices strays at most 220 from its start
            // along either plan axis.
            for (int k = 1; k < n; ++k) {
                x[k] = x[k - 1] + step(random);
                y[k] = y[k - 1] + step(random);
                z[k] = z[k - 1] + step(random) * 0.1;
            }
            SHPObject* o = SHPCreateSimpleObject(SHPT_ARCZ, n, x, y, z);
            // An index of -1 appends the object as a new record.
            SHPWriteObject(out, -1, o);
            SHPDestroyObject(o);
        }
        // Closing writes the final header, so it has to come before the path is handed to a
        // reader.
        SHPClose(out);
        return file;
    }();
    return path;
}

// Opening and closing the file are part of the pass, as they are in sourcePass(). Summing the last
// x of each object makes both passes touch the coordinates they read; it needs at least one vertex
// per object, and the writer above gives two or more.
double floorPass() {
    SHPHandle h = SHPOpen(shapefile().c_str(), "rb");
    double sum = 0.0;
    for (int i = 0; i < h->nRecords; ++i) {
        SHPObject* o = SHPReadObject(h, i);
        sum += o->padfX[o->nVertices - 1];
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return sum;
}

double sourcePass() {
    Tulm::Format::ShapeObjectIteratorSHP source(shapefile());
    double sum = 0.0;
    for (int i = 0; i < source.objectCount(); ++i) {
        SHPObject* o = source.readObject(i);
        sum += o->padfX[o->nVertices - 1];
        // Objects go back through the source that read them, one at a time, so both loops hold a
        // single object at once.
        source.releaseObject(o);
    }
    return sum;
}

// Nodes need the context's managers (the node manager first of all).
Tulm::Context* context() {
    // release() gives up ownership, so the context stays alive until the process ends and all node
    // passes share it; its creation is paid for once.
    static Tulm::Context* shared = Tulm::ContextFactory::create(nullptr, 4).release();
    return shared;
}

// Creates and destroys a node in each call, so every pass loads anew. Reading the bounds gives the
// caller a value that depends on the load.
double nodePass() {
    Tulm::Format::ShapeFileNode* node = Tulm::Format::ShapeFileNode::create(context(), shapefile());
    const double x = node->localBounds().center[0];
    node->destroy();
    return x;
}

// The result goes through DoNotOptimize so that the compiler can't drop the work, and the clock is
// read again only after the call has returned.
template <typename F> double seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ShapelibReadObjectFloor(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(floorPass());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

// Both loops in every iteration, each timed by hand, so the ratio comes from the same conditions.
void BM_ShapeSourceSHP(benchmark::State& state) {
    double ours = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        ours += seconds(sourcePass);
        floor += seconds(floorPass);
    }
    // A ratio of sums, so longer iterations weigh more. The time the library prints for this
    // benchmark covers both loops: 60 ms of ours and 50 ms of floor show as about 110 ms with a
    // ratio of 1.2, which is why each side has its own counter.
    state.counters["ratio"] = ours / floor;
    state.counters["ms_ours"] = ours * 1e3 / double(state.iterations());
    state.counters["ms_floor"] = floor * 1e3 / double(state.iterations());
}

void BM_ShapeFileNodeLoad(benchmark::State& state) {
    double ours = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        // The floor is the plain read loop again, so this ratio also contains what the node does
        // beyond reading.
        ours += seconds(nodePass);
        floor += seconds(floorPass);
    }
    state.counters["ratio"] = ours / floor;
    state.counters["ms_ours"] = ours * 1e3 / double(state.iterations());
    state.counters["ms_floor"] = floor * 1e3 / double(state.iterations());
}

} // namespace

BENCHMARK(BM_ShapelibReadObjectFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeSourceSHP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeFileNodeLoad)->Unit(benchmark::kMillisecond);
