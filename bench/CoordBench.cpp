// Points per second through the CRS transformer, against PROJ's cs2cs (proj-bin) on the same 1,000,000 points,
// and against PROJ's own batch call, proj_trans_generic, on the same operation in the same process (`ratio_*`,
// and their geometric mean), with a bare per-point loop of proj_trans beside them (`bare_loop_geomean`).
#include "Tulm/Coord/CRSCatalog.h"
#include "Tulm/Coord/CRSTransformer.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Tulm::Coord::CRSCatalog;
using Tulm::Coord::CRSTransformer;

constexpr size_t kPoints = 1000000;

struct LonLat {
    double lon, lat;
};

// Points over Korea, where the editor's projects mostly lie.
const std::vector<LonLat>& points() {
    static const std::vector<LonLat> p = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> lon(124.0, 132.0), lat(33.0, 39.0);
        std::vector<LonLat> out(kPoints);
        for (LonLat& q : out)
            q = {lon(random), lat(random)};
        return out;
    }();
    return p;
}

void transformAll(benchmark::State& state, const char* from, const char* to) {
    auto t = CRSTransformer::make2D(CRSCatalog::find(from), CRSCatalog::find(to), true, 0, 0, 0, 0);
    if (!t->valid()) {
        state.SkipWithError("no transformer");
        return;
    }
    const auto& p = points();
    for (auto _ : state) {
        double sum = 0;
        for (const LonLat& q : p) {
            double x = 0, y = 0;
            t->forward2D(x, y, 3, q.lon, q.lat);
            sum += x + y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.size()));
}

void BM_TransformWebMercator(benchmark::State& state) {
    transformAll(state, "EPSG:4326", "EPSG:3857");
}
BENCHMARK(BM_TransformWebMercator)->Unit(benchmark::kMillisecond);

void BM_TransformUtmK(benchmark::State& state) {
    transformAll(state, "EPSG:4326", "EPSG:5179");
}
BENCHMARK(BM_TransformUtmK)->Unit(benchmark::kMillisecond);

// The ENU frame runs two PROJ operations per point (the frame pipeline, then 4979 to 4326).
void BM_TransformFromEnu(benchmark::State& state) {
    auto t =
        CRSTransformer::make3D(CRSCatalog::find("ENU"), CRSCatalog::find("EPSG:4326"), true, 127.0, 37.5, 0, 0, 0, 0);
    const auto& p = points();
    for (auto _ : state) {
        double sum = 0;
        for (const LonLat& q : p) {
            double x = 0, y = 0, z = 0;
            t->forward3D(x, y, z, 3, (q.lon - 128.0) * 1000.0, (q.lat - 36.0) * 1000.0, 0.0);
            sum += x + y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.size()));
}
BENCHMARK(BM_TransformFromEnu)->Unit(benchmark::kMillisecond);

struct Pair {
    const char* from;
    const char* to;
    const char* counter;
};

// Geographic to projected (Mercator, transverse Mercator of two datums and zones) and projected to projected.
constexpr Pair kPairs[] = {
    {"EPSG:4326", "EPSG:3857", "ratio_3857"},        {"EPSG:4326", "EPSG:5179", "ratio_5179"},
    {"EPSG:4326", "EPSG:5186", "ratio_5186"},        {"EPSG:4326", "EPSG:32652", "ratio_32652"},
    {"EPSG:5179", "EPSG:3857", "ratio_5179_to_3857"},
};

// The points in the source CRS of a pair, east-north: the Korean points carried over when it is not EPSG:4326.
std::vector<LonLat> sourcePoints(const char* from) {
    if (std::string(from) == "EPSG:4326")
        return points();
    auto t = CRSTransformer::make2D(CRSCatalog::find("EPSG:4326"), CRSCatalog::find(from), true, 0, 0, 0, 0);
    std::vector<LonLat> out;
    out.reserve(kPoints);
    for (const LonLat& q : points()) {
        double x = 0, y = 0;
        if (t->forward2D(x, y, 3, q.lon, q.lat))
            out.push_back({x, y});
    }
    return out;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One pass of ours: every point through forward2D into `out`.
double oursPass(const CRSTransformer& t, const std::vector<LonLat>& in, std::vector<LonLat>& out) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < in.size(); ++i)
        t.forward2D(out[i].lon, out[i].lat, 3, in[i].lon, in[i].lat);
    benchmark::ClobberMemory();
    return secondsSince(start);
}

// One pass of PROJ alone: the same points, copied beforehand (untimed), transformed in place in one call.
double peerPass(PJ* operation, const std::vector<LonLat>& in, std::vector<LonLat>& out) {
    out = in;
    const auto start = std::chrono::steady_clock::now();
    proj_trans_generic(operation, PJ_FWD, &out[0].lon, sizeof(LonLat), out.size(), &out[0].lat, sizeof(LonLat),
                       out.size(), nullptr, 0, 0, nullptr, 0, 0);
    benchmark::ClobberMemory();
    return secondsSince(start);
}

// One pass of a bare loop of proj_trans, one call a point as the transformer makes them: what the per-point API
// costs beside the batch call before any work of ours.
double barePass(PJ* operation, const std::vector<LonLat>& in, std::vector<LonLat>& out) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < in.size(); ++i) {
        PJ_COORD c = proj_trans(operation, PJ_FWD, proj_coord(in[i].lon, in[i].lat, 0, HUGE_VAL));
        out[i] = {c.v[0], c.v[1]};
    }
    benchmark::ClobberMemory();
    return secondsSince(start);
}
// Both sides warmed untimed, then taking turns going first, on the very PROJ operation the transformer runs.
void BM_TransformAgainstProj(benchmark::State& state) {
    struct Side {
        std::unique_ptr<CRSTransformer> transformer;
        std::vector<LonLat> in, ours, peer;
        double oursSeconds = 0, peerSeconds = 0, bareSeconds = 0;
    };
    std::vector<Side> sides;
    for (const Pair& pair : kPairs) {
        Side& side = sides.emplace_back();
        side.transformer =
            CRSTransformer::make2D(CRSCatalog::find(pair.from), CRSCatalog::find(pair.to), true, 0, 0, 0, 0);
        if (!side.transformer->valid()) {
            state.SkipWithError("no transformer");
            return;
        }
        side.in = sourcePoints(pair.from);
        side.ours.resize(side.in.size());
        oursPass(*side.transformer, side.in, side.ours);
        peerPass(side.transformer->operation(), side.in, side.peer);
        for (size_t i = 0; i < side.in.size(); ++i) {
            if (side.ours[i].lon != side.peer[i].lon || side.ours[i].lat != side.peer[i].lat) {
                state.SkipWithError("results differ from PROJ's");
                return;
            }
        }
    }
    size_t round = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < sides.size(); ++i) {
            Side& side = sides[i];
            side.bareSeconds += barePass(side.transformer->operation(), side.in, side.ours);
            if ((round + i) % 2 == 0) {
                side.oursSeconds += oursPass(*side.transformer, side.in, side.ours);
                side.peerSeconds += peerPass(side.transformer->operation(), side.in, side.peer);
            } else {
                side.peerSeconds += peerPass(side.transformer->operation(), side.in, side.peer);
                side.oursSeconds += oursPass(*side.transformer, side.in, side.ours);
            }
        }
        ++round; // the next round starts each pair with the other side
    }
    double logSum = 0, bareLogSum = 0;
    for (size_t i = 0; i < sides.size(); ++i) {
        const double ratio = sides[i].oursSeconds / sides[i].peerSeconds;
        state.counters[kPairs[i].counter] = ratio;
        logSum += std::log(ratio);
        bareLogSum += std::log(sides[i].bareSeconds / sides[i].peerSeconds);
    }
    state.counters["ratio_geomean"] = std::exp(logSum / double(sides.size()));
    state.counters["bare_loop_geomean"] = std::exp(bareLogSum / double(sides.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints * sides.size()));
}
BENCHMARK(BM_TransformAgainstProj)->Unit(benchmark::kMillisecond)->Iterations(4);

// The peer: cs2cs reading the same points from a file (process start and text parsing included).
void cs2csAll(benchmark::State& state, const char* from, const char* to) {
    if (access("/usr/bin/cs2cs", X_OK) != 0) {
        state.SkipWithError("cs2cs (proj-bin) is not installed");
        return;
    }
    char dir[] = "/tmp/velmora-coordbench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string input = std::string(dir) + "/points.txt";
    {
        std::ofstream out(input);
        out.precision(12);
        for (const LonLat& q : points())
            out << q.lat << ' ' << q.lon << '\n';
    }
    const std::string command = std::string("cs2cs ") + from + " " + to + " < " + input + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cs2cs failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
    std::remove(input.c_str());
    rmdir(dir);
}

void BM_Cs2csWebMercator(benchmark::State& state) {
    cs2csAll(state, "EPSG:4326", "EPSG:3857");
}
BENCHMARK(BM_Cs2csWebMercator)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Cs2csUtmK(benchmark::State& state) {
    cs2csAll(state, "EPSG:4326", "EPSG:5179");
}
BENCHMARK(BM_Cs2csUtmK)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
