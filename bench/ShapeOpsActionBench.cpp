// The shape operations as the shape menu issues them (union of all, chained difference, buffer at quality 3 with
// split results, division into quarters) on 1,000 and 10,000 polygons, beside geosop on the same shapes. geosop
// runs in this process's child and reports its own operation time (parsing and printing left out); the counter
// "ratio" is our time over geosop's. geosop's buffer has a fixed 8 segments per quadrant, ours here 32.
#include "Tulm/Core/Logger.h"
#include "Tulm/Shape/ShapeOps.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Tulm::Impl::Feature;
namespace ShapeOps = Tulm::ShapeOps;

// A square on the ground plane at (x, y): the plan stores (x, 0, -y).
Feature square(double x, double y, double size) {
    Feature f;
    f.featureType = Tulm::Impl::FeatureType::Polygons;
    // The corners run counter-clockwise on the plan: (x, y), (x + size, y), (x + size, y + size),
    // (x, y + size). BM_DivideQuarters depends on this order, since it takes corners 1 and 3 as
    // the two neighbours of corner 0.
    const Feature::Vertex v[4] = {{x, 0, -y}, {x + size, 0, -y}, {x + size, 0, -(y + size)}, {x, 0, -(y + size)}};
    Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, v, 4);
    return f;
}

// Writes only the first segment, which is the whole outline of a shape made by square(). The 17
// significant digits let a reader recover exactly the same doubles, so both sides work on equal
// coordinates.
std::string wkt(const Feature& f) {
    std::ostringstream out;
    out.precision(17);
    out << "POLYGON ((";
    const auto& s = f.segments[0];
    // Runs one step past the last vertex because WKT repeats a ring's first point at its end: with
    // 4 corners i goes from 0 to 4, and 4 % 4 picks corner 0 again.
    for (int32_t i = 0; i <= s.count; ++i) {
        const auto& v = f.vertices[size_t(s.offset + i % s.count)];
        out << (i ? ", " : "") << v.x << " " << -v.z;
    }
    out << "))";
    return out.str();
}

// Overlapping footprints on a jittered grid, the same for every run.
std::vector<Feature> footprints(size_t n) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(0.0, 0.6);
    const size_t side = size_t(std::ceil(std::sqrt(double(n))));
    std::vector<Feature> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Cells are 1 apart, filled row by row: for 1,000 shapes the side is 32, so shape 33 lands
        // in column 1, row 1. With the jitter, neighbours in a row start 0.4 to 1.6 apart in x, so
        // squares of 1.2 overlap in many places but not everywhere.
        out.push_back(square(double(i % side) + jitter(random), double(i / side) + jitter(random), 1.2));
    }
    return out;
}

// Holes to punch: disjoint small squares inside one large square.
std::vector<Feature> holes(size_t n, double& extent) {
    const size_t side = size_t(std::ceil(std::sqrt(double(n))));
    // The margin keeps the holes off the outer edge: for 1,000 holes the side is 32 and the extent
    // 33, while the last column spans 31.6 to 32.1. Holes in neighbouring cells are 0.5 apart.
    extent = double(side) + 1.0;
    std::vector<Feature> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(square(double(i % side) + 0.6, double(i / side) + 0.6, 0.5));
    }
    return out;
}

std::string writeFile(const std::string& name, const std::vector<Feature>& features) {
    // The process id keeps two concurrent runs apart, and the name keeps apart the files of one
    // run. The stream closes on return, so the file is complete before geosop opens it.
    const std::string path = "/tmp/velmora-bench-" + std::to_string(getpid()) + "-" + name + ".wkt";
    std::ofstream out(path);
    for (const Feature& f : features) {
        out << wkt(f) << "\n";
    }
    return path;
}

// geosop's own timing of the operation, in seconds; negative when it did not run.
double geosopSeconds(const std::string& arguments) {
    // Error output joins the pipe, but grep passes only lines that begin with "Ran". If the shell
    // can't find geosop, nothing comes through, the line stays empty and the search for the dash
    // below returns -1.
    const std::string command = "geosop -t " + arguments + " 2>&1 | grep '^Ran' | tail -1";
    std::string line;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) {
            line = buffer;
        }
        pclose(pipe);
    }
    const size_t dash = line.find("-- ");
    if (dash == std::string::npos) {
        return -1.0;
    }
    // Collects the digits up to the first space and drops the thousands separators: "-- 1,234
    // usec" gives 1234, which becomes 0.001234 s. A line without " usec" is read as milliseconds.
    std::string number;
    for (char c : line.substr(dash + 3)) {
        if (c == ' ') {
            break;
        }
        if (c != ',') {
            number += c;
        }
    }
    const double value = std::stod(number);
    return line.find(" usec") != std::string::npos ? value * 1e-6 : value * 1e-3;
}

// Runs both sides in every iteration, so the ratio compares totals gathered under the same
// conditions. `ours` returns its number of results and `peerSeconds` its own measured time,
// negative on failure.
template <typename Ours, typename Peer> void against(benchmark::State& state, Ours&& ours, Peer&& peerSeconds) {
    using Clock = std::chrono::steady_clock;
    double mine = 0.0;
    double theirs = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const size_t results = ours();
        // The clock is read before the peer starts, so launching geosop and reading its files
        // don't count as our time.
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(results);
        const double peer = peerSeconds();
        // An empty result counts as a failure, as otherwise an operation that did nothing would
        // look very fast.
        if (results == 0 || peer < 0.0) {
            state.SkipWithError("an operation gave nothing");
            break;
        }
        mine += s;
        theirs += peer;
        // With manual timing each finished iteration has to report its time. Only ours is
        // reported; geosop's goes into the ratio alone.
        state.SetIterationTime(s);
    }
    state.counters["ratio"] = theirs > 0.0 ? mine / theirs : 0.0;
}

template <typename Ours> void againstGeosop(benchmark::State& state, Ours&& ours, const std::string& peerArguments) {
    against(state, ours, [&] { return geosopSeconds(peerArguments); });
}

std::string ringLine(const Feature& f) {
    std::string text = wkt(f);               // POLYGON ((...))
    // "POLYGON (" is 9 characters long, so the text starts at the inner parenthesis, and the
    // length of size - 10 also cuts off the last one, leaving a single pair.
    text = text.substr(9, text.size() - 10); // (...)
    return "LINESTRING " + text;
}

// The pointers refer to the elements of `features`, so that vector must outlive them and must not
// grow or shrink while they are in use.
std::vector<const Feature*> pointers(const std::vector<Feature>& features) {
    std::vector<const Feature*> out;
    out.reserve(features.size());
    for (const Feature& f : features) {
        out.push_back(&f);
    }
    return out;
}

void BM_Union(benchmark::State& state) {
    const auto shapes = footprints(size_t(state.range(0)));
    const std::string file = writeFile("union", shapes);
    againstGeosop(
        state,
        [&] {
            ShapeOps::ShapeOperation op;
            op.inputs = pointers(shapes);
            ShapeOps::Union(op);
            return op.outputs.size();
        },
        "-a " + file + " -c unaryUnion");
    std::remove(file.c_str());
}

void BM_ChainedDifference(benchmark::State& state) {
    double extent = 0.0;
    std::vector<Feature> shapes = holes(size_t(state.range(0)), extent);
    const Feature base = square(0, 0, extent);
    std::vector<const Feature*> inputs = pointers(shapes);
    // The large square goes in front of the holes, matching geosop's -a (base) and -b (holes)
    // below.
    inputs.insert(inputs.begin(), &base);
    const std::string a = writeFile("base", {base});
    const std::string b = writeFile("holes", shapes);
    againstGeosop(
        state,
        [&] {
            ShapeOps::ShapeOperation op;
            op.inputs = inputs;
            ShapeOps::Difference(op);
            return op.outputs.size();
        },
        "-a " + a + " -b " + b + " -c difference");
    std::remove(a.c_str());
    std::remove(b.c_str());
}

void BM_BufferQuality3(benchmark::State& state) {
    const auto shapes = footprints(size_t(state.range(0)));
    const std::string file = writeFile("buffer", shapes);
    againstGeosop(
        state,
        [&] {
            ShapeOps::BufferOperation op;
            // Must stay equal to the distance in geosop's argument below, or the two would buffer
            // by different amounts.
            op.distance = 0.1;
            op.endCapStyle = 1;
            op.joinStyle = 1;
            op.quality = 3;
            op.separate = 1;
            op.inputs = pointers(shapes);
            ShapeOps::Buffer(op);
            return op.outputs.size();
        },
        "-a " + file + " buffer 0.1");
    std::remove(file.c_str());
}

// Quarters of every footprint, cut by one vertical and one horizontal line each; geosop polygonizes the same
// noded outlines and cuts.
void BM_DivideQuarters(benchmark::State& state) {
    const auto shapes = footprints(size_t(state.range(0)));
    std::vector<Feature> cutters;
    cutters.reserve(shapes.size());
    std::ostringstream lines;
    lines.precision(17);
    for (const Feature& f : shapes) {
        const auto* p = f.vertices.data();
        // a and b are half of the bottom and left edges. For a 1.2 square at (x, y), the vertical
        // cut runs from (x + 0.6, y - 0.6) to (x + 0.6, y + 1.8) and the horizontal one from (x -
        // 0.6, y + 0.6) to (x + 1.8, y + 0.6). Both pass through the centre and reach half a side
        // beyond the outline, so no cut ends exactly on an edge.
        const Feature::Vertex a = (p[1] - p[0]) / 2.0;
        const Feature::Vertex b = (p[3] - p[0]) / 2.0;
        Feature cut;
        cut.featureType = Tulm::Impl::FeatureType::Lines;
        const Feature::Vertex v[2] = {p[0] + a - b, p[3] + a + b};
        const Feature::Vertex h[2] = {p[0] + b - a, p[1] + b + a};
        Feature::appendSegment(cut, Tulm::Impl::SegmentType::Polyline, v, 2);
        Feature::appendSegment(cut, Tulm::Impl::SegmentType::Polyline, h, 2);
        cutters.push_back(cut);
        lines << "GEOMETRYCOLLECTION (LINESTRING (" << v[0].x << " " << -v[0].z << ", " << v[1].x << " " << -v[1].z
              << "), LINESTRING (" << h[0].x << " " << -h[0].z << ", " << h[1].x << " " << -h[1].z << "), "
              << ringLine(f) << ")\n";
    }
    const std::string file = "/tmp/velmora-bench-" + std::to_string(getpid()) + "-divide.wkt";
    const std::string noded = file + ".noded";
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // command below reads it. The noded result is made once, untimed, as the input of the
    // polygonize step.
    std::ofstream(file) << lines.str();
    if (std::system(("geosop -f wkt -a " + file + " unaryUnion > " + noded).c_str()) != 0) {
        state.SkipWithError("geosop did not run");
        return;
    }
    against(
        state,
        [&] {
            size_t pieces = 0;
            std::vector<Feature> results;
            results.reserve(shapes.size() * 4);
            for (size_t i = 0; i < shapes.size(); ++i) {
                // Each footprint has its own cutter, so it needs its own operation; one iteration
                // therefore times 1,000 or 10,000 separate calls.
                ShapeOps::DivideOperation op;
                op.cutter = &cutters[i];
                op.separate = 1;
                op.inputs.push_back(&shapes[i]);
                ShapeOps::Divide(op);
                pieces += op.outputs.size();
                // Keeps all pieces alive until the pass ends, as a caller that wants the results
                // would. The reserve above allows for four per footprint.
                std::move(op.outputs.begin(), op.outputs.end(), std::back_inserter(results));
            }
            return pieces;
        },
        [&] {
            // Noding the linework, then polygonizing it: the two steps of a division.
            const double node = geosopSeconds("-a " + file + " unaryUnion");
            const double polygonize = geosopSeconds("-a " + noded + " polygonize");
            // Each step is checked by itself, because a sum could hide a failure: -1 + 3 would
            // pass as 2 seconds.
            return node < 0.0 || polygonize < 0.0 ? -1.0 : node + polygonize;
        });
    std::remove(file.c_str());
    std::remove(noded.c_str());
}

// Manual time makes the library report, and choose its iteration count from, the time given to
// SetIterationTime rather than the whole loop with geosop's runs in it.
BENCHMARK(BM_Union)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainedDifference)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferQuality3)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DivideQuarters)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
