// Converting a stage of 10,000 rooms, each with a door on its outline, into GLB, once per style kind, beside the
// floor: the same Clipper and earcut calls alone (door masks, bands and outline strips, triangulation) without the
// styles' packing, the glTF builders and the GLB writer. Counters: the ratio of the two times, and the peak RSS
// of a child process that converts once, of one that runs the floor once, and of one that does nothing (what the
// fork brings along).
#include "gltf-converter/Config.h"
#include "gltf-converter/Convert.h"
#include "gltf-converter/ConvertOptions.h"
#include "gltf-converter/Geojson.h"
#include "gltf-converter/PolygonOffset.h"
#include "gltf-converter/StyleGeometry.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using nlohmann::json;
namespace Offset = g2g::PolygonOffset;

constexpr int Rooms = 100; // per row and column: 10,000 polygons

json ring(double x, double y, double w, double h) {
    return json::array({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}});
}

// Rooms of 8 by 6 metres on a 10-metre grid, every fifth one with a pillar hole, each with a door in its front.
const json& stage() {
    static const json document = [] {
        json features = json::array();
        for (int i = 0; i < Rooms; ++i) {
            for (int j = 0; j < Rooms; ++j) {
                const double x = i * 10.0, y = j * 10.0;
                const std::string uuid = "r" + std::to_string(i) + "_" + std::to_string(j);
                json rings = json::array({ring(x, y, 8, 6)});
                if ((i + j) % 5 == 0) {
                    rings.push_back(ring(x + 3.5, y + 2.5, 1, 1));
                }
                features.push_back({{"type", "Feature"},
                                    {"geometry", {{"type", "Polygon"}, {"coordinates", rings}}},
                                    {"properties", {{"type", 0}, {"layer", 0}, {"uuid", uuid}}}});
                features.push_back({{"type", "Feature"},
                                    {"geometry", {{"type", "Point"}, {"coordinates", {x + 4, y}}}},
                                    {"properties", {{"type", 2}, {"geometry", uuid}, {"uuid", "d" + uuid}}}});
            }
        }
        return json{{"type", "FeatureCollection"}, {"features", features}, {"layerName", {{"Rooms", 0}}}};
    }();
    return document;
}

g2g::ConvertOptions options(int kind) {
    g2g::ConvertOptions o;
    g2g::ConvertOptions::Layer layer;
    layer.enabled = true;
    layer.layerIndex = 0;
    layer.styleKind = kind;
    layer.color = {0.5f, 0.5f, 0.5f};
    o.layers = {layer};
    return o;
}

std::size_t convertOnce(int kind) {
    g2g::ConvertOptions o = options(kind);
    std::ostringstream out(std::ios::binary);
    g2g::Convert(json(stage()), o, out);
    return out.str().size();
}

// The same geometry calls as the style, straight from the parsed stage, with nothing built around them.
std::size_t floorOnce(int kind) {
    g2g::ConvertOptions o = options(kind);
    g2g::Config::Apply(o);
    const g2g::Geojson geojson{json(stage())};
    const g2g::LayerStyle& r = g2g::Config::Instance().layerStyles[0];
    std::size_t triangles = 0;
    auto triangulate = [&](const Offset::Polygons& polygons) {
        for (const g2g::Geojson::Polygon& p : polygons) {
            triangles += g2g::Style::Triangulate(p).size();
        }
    };
    Offset::DoorMasks masks;
    if (kind == 2 || kind == 3) {
        masks = Offset::BuildDoorMasks(geojson, 0, g2g::Config::Instance().doorWidth * 0.5f, r.strokeWidth * 1.1f);
    }
    for (const g2g::Geojson::Geometry& item : geojson.geometries()) {
        for (const g2g::Geojson::Polygon& polygon : item.polygons) {
            if (kind == 1 || kind == 4) {
                triangles += g2g::Style::Triangulate(polygon).size();
                continue;
            }
            auto [band, rest] = Offset::SplitStroke(polygon, r.strokeWidth, masks);
            if (kind == 3) {
                auto [outline, inner] = Offset::SplitOutline(band, rest, r.outlineWidth);
                triangulate(outline);
                triangulate(inner);
            } else {
                triangulate(rest);
            }
            triangulate(band);
        }
    }
    return triangles;
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Peak RSS in MB of a child that runs the work once.
double childPeakMB(const std::function<void()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) {
        return -1;
    }
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_ConvertStage(benchmark::State& state) {
    const int kind = int(state.range(0));
    stage();
    std::size_t bytes = 0;
    double converting = 0;
    for (auto _ : state) {
        converting += seconds([&] { bytes = convertOnce(kind); });
        benchmark::DoNotOptimize(bytes);
    }
    std::size_t triangles = 0;
    const double floor = seconds([&] { triangles = floorOnce(kind); });
    benchmark::DoNotOptimize(triangles);
    state.counters["glb_MB"] = double(bytes) / 1e6;
    state.counters["floor_s"] = floor;
    state.counters["ratio"] = converting / double(state.iterations()) / floor;
    state.counters["peak_MB"] = childPeakMB([kind] { convertOnce(kind); });
    state.counters["floor_peak_MB"] = childPeakMB([kind] { floorOnce(kind); });
    state.counters["fork_MB"] = childPeakMB([] {});
    state.SetLabel(kind == 1 ? "fill" : kind == 2 ? "stroke" : kind == 3 ? "wall" : "volume");
}

} // namespace

BENCHMARK(BM_ConvertStage)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->Iterations(2);
