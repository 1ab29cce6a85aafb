// The whole-collection conversion of 100,000 points of interest, 10,000 polygons and a route graph of 100,000
// edges into GLB, beside its peer: the stage conversion (fill style) of the same 10,000 polygons. Both start from
// the JSON document, parse it and write the GLB to memory. Counters: the ratio of the two times, the collection's
// polygons alone against the same peer, the time of reading the collection alone, and the GLB sizes.
#include "gltf-converter/Config.h"
#include "gltf-converter/Convert.h"
#include "gltf-converter/ConvertFeatureCollection.h"
#include "gltf-converter/ConvertOptions.h"
#include "gltf-converter/Geojson.h"
#include "gltf-converter/GlbWriter.h"
#include "gltf-converter/GltfData.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <iostream>
#include <sstream>

namespace {

using nlohmann::json;

constexpr int Rooms = 100; // per row and column: 10,000 polygons
constexpr int Pois = 100000;
constexpr int GraphNodes = 50000; // two edges from each: 100,000

json ring(double x, double y, double w, double h) {
    return json::array({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}});
}

json feature(json geometry, json properties) {
    return {{"type", "Feature"}, {"geometry", std::move(geometry)}, {"properties", std::move(properties)}};
}

// Rooms of 8 by 6 metres on a 10-metre grid in four layers, every fifth one with a pillar hole.
json polygons() {
    json features = json::array();
    for (int i = 0; i < Rooms; ++i) {
        for (int j = 0; j < Rooms; ++j) {
            const double x = i * 10.0, y = j * 10.0;
            json rings = json::array({ring(x, y, 8, 6)});
            if ((i + j) % 5 == 0) {
                rings.push_back(ring(x + 3.5, y + 2.5, 1, 1));
            }
            const std::string uuid = "r" + std::to_string(i) + "_" + std::to_string(j);
            features.push_back(feature({{"type", "Polygon"}, {"coordinates", rings}},
                                       {{"type", 0}, {"layer", (i + j) % 4}, {"mid", i * Rooms + j}, {"uuid", uuid}}));
        }
    }
    return features;
}

json document(json features) {
    return {{"type", "FeatureCollection"},
            {"features", std::move(features)},
            {"layerName", {{"Floor", 0}, {"Rooms", 1}, {"Halls", 2}, {"Stairs", 3}}}};
}

const json& collection() {
    static const json value = [] {
        json features = polygons();
        for (int k = 0; k < Pois; ++k) {
            const double x = (k % 1000) * 1.0 + 0.5, y = (k / 1000) * 10.0 + 0.5;
            features.push_back(
                feature({{"type", "Point"}, {"coordinates", {x, y}}}, {{"type", 1},
                                                                       {"layer", 2},
                                                                       {"mid", k},
                                                                       {"uuid", "p" + std::to_string(k)},
                                                                       {"name_full", "Shop " + std::to_string(k)}}));
        }
        for (int k = 0; k < GraphNodes; ++k) {
            const double x = (k % 250) * 4.0, y = (k / 250) * 5.0;
            features.push_back(feature({{"type", "Point"}, {"coordinates", {x, y}}},
                                       {{"type", 2}, {"mid", k}, {"uuid", "n" + std::to_string(k)}, {"geometry", ""}}));
        }
        for (int k = 0; k < GraphNodes; ++k) {
            for (const int step : {1, 250}) {
                const std::string from = "n" + std::to_string(k);
                const std::string to = "n" + std::to_string((k + step) % GraphNodes);
                features.push_back(feature({{"type", "LineString"}, {"coordinates", json::array()}},
                                           {{"type", 3}, {"mid", k}, {"uuid", from + to}, {"from", from}, {"to", to}}));
            }
        }
        return document(std::move(features));
    }();
    return value;
}

const json& polygonsOnly() {
    static const json value = document(polygons());
    return value;
}

std::size_t collectionOnce(const json& input) {
    g2g::Config::Instance() = g2g::Config();
    const g2g::Geojson geojson{json(input)};
    g2g::GltfData data;
    g2g::ConvertFeatureCollection(data, geojson);
    std::ostringstream out(std::ios::binary);
    g2g::WriteGlb(out, data);
    return out.str().size();
}

std::size_t stageOnce() {
    g2g::Config::Instance() = g2g::Config();
    g2g::ConvertOptions options;
    for (int l = 0; l < 4; ++l) {
        g2g::ConvertOptions::Layer layer;
        layer.enabled = true;
        layer.layerIndex = l;
        layer.styleKind = 1;
        layer.color = {0.5f, 0.5f, 0.5f};
        options.layers.push_back(layer);
    }
    std::ostringstream out(std::ios::binary);
    g2g::Convert(json(polygonsOnly()), options, out);
    return out.str().size();
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ConvertFeatureCollection(benchmark::State& state) {
    collection();
    polygonsOnly();
    // The conversion's warnings go to the standard error stream; there are none here, but keep the run quiet.
    std::cerr.setstate(std::ios::failbit);
    std::size_t bytes = 0;
    double converting = 0;
    for (auto _ : state) {
        converting += seconds([&] { bytes = collectionOnce(collection()); });
        benchmark::DoNotOptimize(bytes);
    }
    std::size_t polygonBytes = 0;
    const double polygonsAlone = seconds([&] { polygonBytes = collectionOnce(polygonsOnly()); });
    // What reading the collection alone takes: the copy of the document and the stage reader.
    const double reading = seconds([] {
        const g2g::Geojson geojson{json(collection())};
        benchmark::DoNotOptimize(geojson.pois().size());
    });
    std::size_t stageBytes = 0;
    const double stage = seconds([&] { stageBytes = stageOnce(); });
    std::cerr.clear();
    const double perRun = converting / double(state.iterations());
    state.counters["glb_MB"] = double(bytes) / 1e6;
    state.counters["stage_s"] = stage;
    state.counters["stage_glb_MB"] = double(stageBytes) / 1e6;
    state.counters["polygons_s"] = polygonsAlone;
    state.counters["reading_s"] = reading;
    state.counters["polygons_glb_MB"] = double(polygonBytes) / 1e6;
    // The collection against the stage conversion of its polygons, and its polygons alone against the same peer.
    state.counters["ratio"] = perRun / stage;
    state.counters["polygons_ratio"] = polygonsAlone / stage;
}

} // namespace

BENCHMARK(BM_ConvertFeatureCollection)->Unit(benchmark::kMillisecond)->Iterations(2);
