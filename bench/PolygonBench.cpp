// Triangulation of 100,000 building footprints through Impl::triangulatePolygon, against python3-mapbox-earcut
// (the C++ earcut behind a Python binding) on the same polygons. The peer's time is what its own loop reports
// around the triangulation calls, its input already in numpy arrays; "speedup" is its time over ours.
// Also the simplicity test of a ring of 100,000 vertices (the plan view runs it on every vertex insertion), against
// GEOS's isSimple on the same ring.
#include "Tulm/Shape/FeatureRings.h"
#include "Tulm/Shape/Triangulation.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Tulm::Impl::Triangulation;

// Used twice: it sets how many footprints are generated, and it scales the items processed, so the
// reported rate is polygons per second.
constexpr int kPolygons = 100000;

// One footprint as a slice of the shared coordinate array. `first` counts doubles while `points`
// counts pairs, so the slice is the 2 * points values from `first` on. It is an index because the
// array moves in memory as it grows.
struct Polygon {
    size_t first;  // first value in Footprints::points
    size_t points; // number of points
    // The outer ring comes first, then the courtyards. Starts and counts are in points, relative
    // to this polygon's own first point: a plain rectangle with two courtyards gives {0, 4}, {4,
    // 4}, {8, 4}.
    std::vector<Triangulation::Contour> contours;
};

struct Footprints {
    std::vector<double> points; // x, y
    std::vector<Polygon> polygons;
};

// Rectangles of 8 to 60 m with notches and bumps on their sides, a quarter with one or two courtyards, one in ten
// with a round tower of 60 to 160 points; rotated and placed at projected-coordinate magnitudes.
const Footprints& footprints() {
    // Built at the first call and shared afterwards, so both sides of the comparison see the same
    // polygons. The seed is fixed, and adding or removing a random draw changes the footprints
    // that follow it.
    static const Footprints all = [] {
        Footprints f;
        std::mt19937 random(23);
        auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
        std::vector<double> ring;
        for (int n = 0; n < kPolygons; ++n) {
            Polygon p;
            p.first = f.points.size();
            const double w = uniform(8, 60), h = uniform(8, 60);
            const double corner[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
            ring.clear();
            const bool tower = uniform(0, 1) < 0.1;
            // The tower's radius stays below a tenth of either side, and notches start at a tenth,
            // so the round corner cannot touch them.
            const double radius = 0.08 * std::min(w, h);
            for (int side = 0; side < 4; ++side) {
                const double* a = corner[side];
                const double* b = corner[(side + 1) % 4];
                // With a tower the corner (0, 0) is left out: the ring starts where the arc will
                // end.
                if (side == 0 && tower) {
                    ring.insert(ring.end(), {radius, 0.0});
                } else {
                    ring.insert(ring.end(), {a[0], a[1]});
                }
                const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
                const double dx = (b[0] - a[0]) / len, dy = (b[1] - a[1]) / len;
                // At most 9% of the extent across the side. Notches on the neighbouring sides keep
                // 10% away from the corner, so two of them cannot cross.
                const double depth = 0.09 * (side % 2 == 0 ? h : w);
                // No more than two, which keeps the ranges below in order. After two, t can reach
                // 0.8625 and a third t0 0.88125; its t1 would then be drawn from 0.90125 to
                // 0.890625, a reversed range.
                const int notches = int(random() % 3);
                double t = 0.1;
                for (int k = 0; k < notches; ++k) {
                    const double t0 = uniform(t, t + (0.9 - t) / 2);
                    const double t1 = uniform(t0 + 0.02, t0 + (0.9 - t0) / 2);
                    // The ring runs counter-clockwise, so a positive d goes inward (a notch) and a
                    // negative one outward (a bump). The lower bound of 0.2 keeps either from
                    // being flat.
                    const double d = (random() % 2 ? 1 : -1) * uniform(0.2, 1.0) * depth;
                    const double x0 = a[0] + dx * t0 * len, y0 = a[1] + dy * t0 * len;
                    const double x1 = a[0] + dx * t1 * len, y1 = a[1] + dy * t1 * len;
                    ring.insert(ring.end(), {x0, y0, x0 - dy * d, y0 + dx * d, x1 - dy * d, y1 + dx * d, x1, y1});
                    t = t1 + 0.01;
                }
            }
            if (tower) {
                ring.insert(ring.end(), {0.0, radius});
                const int steps = 60 + int(random() % 100);
                for (int k = 1; k < steps; ++k) {
                    // Three quarters of a circle around the corner, outside the rectangle, from
                    // (0, radius) round to (radius, 0). Both ends are in the ring already, so k
                    // skips 0 and `steps`: with 60 steps the angles run from 94.5 to 355.5
                    // degrees.
                    const double angle = M_PI / 2 + 1.5 * M_PI * k / steps;
                    ring.insert(ring.end(), {radius * std::cos(angle), radius * std::sin(angle)});
                }
            }
            // Taken while the ring holds only the outer boundary; the courtyards are appended
            // behind it.
            p.contours.push_back({0, ring.size() / 2});
            if (uniform(0, 1) < 0.25) {
                const int yards = 1 + int(random() % 2);
                for (int k = 0; k < yards; ++k) {
                    // The first courtyard spans at most 0.3 to 0.5 of the width, the second 0.6 to
                    // 0.8, so they stay apart and clear of the notches.
                    const double x0 = w * (0.3 + 0.3 * k), x1 = x0 + w * uniform(0.05, 0.2);
                    const double y0 = h * uniform(0.3, 0.45), y1 = h * uniform(0.55, 0.7);
                    p.contours.push_back({ring.size() / 2, 4});
                    // Clockwise, against the outer ring's direction.
                    ring.insert(ring.end(), {x0, y0, x0, y1, x1, y1, x1, y0});
                }
            }
            const double angle = uniform(0, 2 * M_PI), c = std::cos(angle), s = std::sin(angle);
            const double ox = uniform(290000, 310000), oy = uniform(3990000, 4010000);
            for (size_t i = 0; i < ring.size(); i += 2) {
                // Rotated, shifted and rounded to three decimals. Near 4,000,000 a float could
                // only step by 0.25, so the coordinates have to stay doubles.
                f.points.push_back(std::round((ring[i] * c - ring[i + 1] * s + ox) * 1000) / 1000);
                f.points.push_back(std::round((ring[i] * s + ring[i + 1] * c + oy) * 1000) / 1000);
            }
            p.points = ring.size() / 2;
            f.polygons.push_back(std::move(p));
        }
        return f;
    }();
    return all;
}

// Triangulates every footprint once; answers the number of triangles.
size_t triangulateAll(Triangulation& t) {
    const Footprints& f = footprints();
    size_t triangles = 0;
    for (const Polygon& p : f.polygons) {
        // Set again for each polygon because one Triangulation serves them all; this copy is part
        // of our measured time.
        t.contours = p.contours;
        Tulm::Impl::triangulatePolygon(t, f.points.data() + p.first, p.points, 2);
        triangles += t.indices.size() / 3;
    }
    return triangles;
}

// The best of three passes with one Triangulation. The caller has already built the footprints, so
// their generation stays out of the timing.
double ourSeconds() {
    Triangulation t;
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(triangulateAll(t));
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_TriangulatePolygons(benchmark::State& state) {
    // Builds the footprints before the timed loop; otherwise the first iteration would pay for
    // them.
    footprints();
    Triangulation t;
    size_t triangles = 0;
    for (auto _ : state)
        triangles = triangulateAll(t);
    state.counters["triangles"] = double(triangles);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPolygons);
}
BENCHMARK(BM_TriangulatePolygons)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads the polygons into numpy arrays, then prints the seconds its triangulation loop takes.
const char* kPeerScript = R"(import sys, time
import mapbox_earcut, numpy as np
polygons = []
with open(sys.argv[1]) as f:
    for _ in range(int(f.readline())):
        head = f.readline().split()
        ends = np.cumsum(np.array([int(c) for c in head[2:]], dtype=np.uint32), dtype=np.uint32)
        points = np.array([float.fromhex(v) for v in f.readline().split()], dtype=np.float64).reshape(-1, 2)
        polygons.append((points, ends))
triangulate = mapbox_earcut.triangulate_float64
start = time.perf_counter()
for points, ends in polygons:
    triangulate(points, ends)
print(time.perf_counter() - start)
)";

// The peer: one run of /usr/bin/python3 over a file of the same polygons; the time is the peer's own measure of
// its triangulation loop.
void BM_MapboxEarcutPolygons(benchmark::State& state) {
    // Tries the import itself, since an interpreter without the module is no use, and does so
    // before anything is written to disk.
    if (access("/usr/bin/python3", X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'import mapbox_earcut' >/dev/null 2>&1") != 0) {
        state.SkipWithError("python3-mapbox-earcut (through /usr/bin/python3) is not installed");
        return;
    }
    // A writable array, because mkdtemp replaces the X's in place.
    char dir[] = "/tmp/velmora-polygonbench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string input = std::string(dir) + "/polygons.txt", output = std::string(dir) + "/seconds.txt";
    const std::string script = std::string(dir) + "/peer.py";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // python opens it.
    std::ofstream(script) << kPeerScript;
    {
        const Footprints& f = footprints();
        // Closed by the end of this block, which flushes the polygons before the command reads
        // them.
        std::ofstream out(input);
        out << f.polygons.size() << '\n';
        char buf[48];
        for (const Polygon& p : f.polygons) {
            // A header is a letter, the number of contours and their point counts. The script
            // drops the first two fields and sums the rest into end indices: "d 2 4 4" gives 4 and
            // 8.
            out << "d " << p.contours.size();
            for (const auto& c : p.contours)
                out << ' ' << c.count;
            out << '\n';
            for (size_t i = 0; i < 2 * p.points; ++i) {
                // Hexadecimal floats are exact, so float.fromhex restores the very same doubles.
                std::snprintf(buf, sizeof buf, "%a ", f.points[p.first + i]);
                out << buf;
            }
            out << '\n';
        }
    }
    const std::string command = "/usr/bin/python3 " + script + " " + input + " > " + output;
    double peer = 0.0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the mapbox_earcut run failed");
            break;
        }
        std::ifstream in(output);
        in >> peer;
        // Only the script's own figure counts; starting the interpreter and parsing the file stay
        // outside it. This needs UseManualTime in the registration.
        state.SetIterationTime(peer);
    }
    // Divides the last run's time by our best of three, and is left out if no time was read.
    if (peer > 0.0)
        state.counters["speedup"] = peer / ourSeconds();
    state.SetItemsProcessed(int64_t(state.iterations()) * kPolygons);
    // The files go first, as rmdir only removes an empty folder. A failed run leaves the loop with
    // a break and so still gets here.
    std::remove(input.c_str());
    std::remove(output.c_str());
    std::remove(script.c_str());
    rmdir(dir);
}
BENCHMARK(BM_MapboxEarcutPolygons)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

constexpr int kRingVertices = 100000;

// A star-shaped ring: simple, with edges of every direction.
const Tulm::Impl::Feature& bigRing() {
    static const Tulm::Impl::Feature ring = [] {
        std::mt19937 random(5);
        std::uniform_real_distribution<double> radius(800, 1000);
        std::vector<Tulm::Impl::Feature::Vertex> v;
        for (int k = 0; k < kRingVertices; ++k) {
            // The angle rises with every vertex, so each edge keeps to its own thin wedge and none
            // can cross, whatever the radii. Neighbours are only about 0.06 apart along the circle
            // while radii differ by up to 200, which makes most edges long and nearly radial.
            const double a = 2 * M_PI * k / kRingVertices, r = radius(random);
            // The plane is (x, -z): northing is stored negated in z, with y at zero.
            v.push_back({300000 + r * std::cos(a), 0.0, -(4000000 + r * std::sin(a))});
        }
        Tulm::Impl::Feature f;
        f.featureType = Tulm::Impl::FeatureType::Polygons;
        Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, v.data(), kRingVertices);
        return f;
    }();
    return ring;
}

void BM_IsSimpleFeatureOfRing(benchmark::State& state) {
    const auto& ring = bigRing();
    bool simple = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(simple = Tulm::Impl::isSimpleFeature(ring));
    // Reported beside the time so that a wrong answer shows: 1 means simple.
    state.counters["simple"] = simple;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRingVertices);
}
BENCHMARK(BM_IsSimpleFeatureOfRing)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: GEOSisSimple on the same ring as a linear ring in (x, -z), built once.
void BM_GeosIsSimpleOfRing(benchmark::State& state) {
    const auto& ring = bigRing();
    GEOSContextHandle_t geos = GEOS_init_r();
    std::vector<double> xy;
    // One step past the end: index 100000 wraps to vertex 0, because a GEOS linear ring must
    // repeat its first point.
    for (int k = 0; k <= kRingVertices; ++k) {
        const auto& v = ring.vertices[size_t(k % kRingVertices)];
        xy.insert(xy.end(), {v.x, -v.z});
    }
    GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(geos, xy.data(), unsigned(xy.size() / 2), 0, 0);
    // The ring takes over the sequence, so only the geometry is destroyed at the end.
    GEOSGeometry* g = seq ? GEOSGeom_createLinearRing_r(geos, seq) : nullptr;
    if (!g) {
        state.SkipWithError("GEOS refused the ring");
        GEOS_finish_r(geos);
        return;
    }
    char simple = 0;
    double peer = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(simple = GEOSisSimple_r(geos, g));
        // The fastest iteration is kept by hand, to be set against the best of our five runs
        // below.
        peer = std::min(peer, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    double ours = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Tulm::Impl::isSimpleFeature(ring));
        ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Compared with 1 because GEOS answers 2 on an exception, which must not count as simple.
    state.counters["simple"] = simple == 1;
    state.counters["speedup"] = peer / ours;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRingVertices);
    // Destroyed before the context it was made with.
    GEOSGeom_destroy_r(geos, g);
    GEOS_finish_r(geos);
}
BENCHMARK(BM_GeosIsSimpleOfRing)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
