// Building and appending 1,000,000 accessors and 1,000,000 buffer views through the checked builders and the glTF
// modifier, against writing the same JSON with nlohmann-json directly (the floor). BM_BuildersOverFloor runs both
// in each iteration and reports the ratio of their times as the counter "ratio".
//
// Both hold about 1.6 GB of small JSON allocations. Page faults are costly and vary widely on a shared machine, so
// the allocator is told to keep freed memory and one untimed pass of each runs first: what is measured is the work
// of building, on memory already mapped.
#include "gltf-converter/Accessor.h"
#include "gltf-converter/BufferView.h"
#include "gltf-converter/GltfData.h"
#include "gltf-converter/GltfModifier.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>
#include <malloc.h>

using GltfComponent::Accessor;
using GltfComponent::BufferView;
using nlohmann::json;

namespace {

constexpr int Count = 1'000'000;
constexpr int Stride = 12;
constexpr int ViewLength = 48; // four VEC3 float vertices

json startDocument() {
    return {{"asset", {{"version", "2.0"}}}, {"buffers", json::array({{{"byteLength", Count * ViewLength}}})}};
}

void buildWithBuilders(g2g::GltfData& data, int count) {
    g2g::GltfModifier modifier(data);
    for (int i = 0; i < count; ++i) {
        BufferView view = BufferView::BufferViewBuilder()
                              .setBuffer(0)
                              .setByteLength(ViewLength)
                              .setByteOffset(i * ViewLength)
                              .setByteStride(Stride)
                              .setTarget(34962)
                              .build(true);
        const int index = modifier.Append(view, true);
        Accessor accessor = Accessor::AccessorBuilder()
                                .setBufferView(index)
                                .setComponentType(5126)
                                .setCount(4)
                                .setType(2)
                                .setMax({1, 1, 1})
                                .setMin({0, 0, 0})
                                .build(true);
        modifier.Append(accessor, true);
    }
}

void buildWithJson(json& document, int count) {
    json& views = document["bufferViews"] = json::array();
    json& accessors = document["accessors"] = json::array();
    for (int i = 0; i < count; ++i) {
        json view;
        view["buffer"] = 0;
        view["byteLength"] = ViewLength;
        view["byteOffset"] = i * ViewLength;
        view["byteStride"] = Stride;
        view["target"] = 34962;
        const int index = int(views.size());
        views.push_back(std::move(view));
        json accessor;
        accessor["bufferView"] = index;
        accessor["byteOffset"] = 0;
        accessor["componentType"] = 5126;
        accessor["count"] = 4;
        accessor["max"] = {1.0, 1.0, 1.0};
        accessor["min"] = {0.0, 0.0, 0.0};
        accessor["normalized"] = false;
        accessor["type"] = "VEC3";
        accessors.push_back(std::move(accessor));
    }
}

// Keeps freed memory in the process and maps every allocation from the heap, then touches it once.
void warmUp() {
    static const bool done = [] {
        mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        json document = startDocument();
        buildWithJson(document, Count);
        return true;
    }();
    (void)done;
}

// Both ways must write the same document, or the comparison means nothing.
bool sameDocument() {
    g2g::GltfData data;
    data.document() = startDocument();
    buildWithBuilders(data, 100);
    json document = startDocument();
    buildWithJson(document, 100);
    return data.document().dump() == document.dump();
}

void BM_Builders(benchmark::State& state) {
    warmUp();
    for (auto _ : state) {
        g2g::GltfData data;
        data.document() = startDocument();
        buildWithBuilders(data, Count);
        benchmark::DoNotOptimize(data.document());
        state.PauseTiming(); // freeing the document is not part of building it
        data = g2g::GltfData();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * Count);
}
BENCHMARK(BM_Builders)->Unit(benchmark::kMillisecond);

void BM_NlohmannFloor(benchmark::State& state) {
    warmUp();
    for (auto _ : state) {
        json document = startDocument();
        buildWithJson(document, Count);
        benchmark::DoNotOptimize(document);
        state.PauseTiming();
        document = json();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * Count);
}
BENCHMARK(BM_NlohmannFloor)->Unit(benchmark::kMillisecond);

void BM_BuildersOverFloor(benchmark::State& state) {
    if (!sameDocument()) {
        state.SkipWithError("the builders and the floor write different documents");
        return;
    }
    warmUp();
    using Clock = std::chrono::steady_clock;
    double builders = 0;
    double floor = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            g2g::GltfData data;
            data.document() = startDocument();
            buildWithBuilders(data, Count);
            builders += std::chrono::duration<double>(Clock::now() - start).count();
        }
        const auto middle = Clock::now();
        {
            json document = startDocument();
            buildWithJson(document, Count);
            floor += std::chrono::duration<double>(Clock::now() - middle).count();
        }
    }
    state.counters["ratio"] = builders / floor;
}
// One iteration takes seconds: the minimum time decides how many run (a brief CI run does one).
BENCHMARK(BM_BuildersOverFloor)->Unit(benchmark::kMillisecond);

} // namespace
