// Cost of turning one UI frame's draw data into the renderable (staging, upload, builder, signature), on
// Filament's no-op back end, against its floor: a plain copy of the same vertex and index bytes into a buffer
// made once, timed in the same iteration (`ratio` = conversion / copy). "steady": the renderer has read every
// upload before the next frame; "pending": it catches up only every third frame, as a renderer running a frame or
// two behind does, so the last uploads are still in flight. "BM_UIConversionChanging": the draw data is recorded
// anew every frame with every vertex moved a little, and the engine flushed between frames, as in an animated UI.
// Target: at most 3 times the copy in all, and under 1 ms a frame at 50,000 vertices.
#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/UI/InstanceUI.h"

#include <benchmark/benchmark.h>
#include <filament/Engine.h>
#include <imgui.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

// A frame of about `vertices` vertices: filled rectangles (4 vertices each) spread over a few windows, so both
// the merging of lists and the per-command work are measured.
void fill(int vertices, float shift = 0.0f) {
    const int windows = 8;
    const int rects = vertices / 4 / windows;
    for (int w = 0; w < windows; ++w) {
        ImGui::SetNextWindowPos(ImVec2(float(w * 90), 0));
        ImGui::SetNextWindowSize(ImVec2(90, 400));
        char name[16];
        std::snprintf(name, sizeof(name), "W%d", w);
        ImGui::Begin(name);
        ImDrawList* list = ImGui::GetWindowDrawList();
        for (int i = 0; i < rects; ++i) {
            const float x = float(w * 90 + i % 80) + shift;
            const float y = float(i / 80 % 400);
            list->AddRectFilled(ImVec2(x, y), ImVec2(x + 1, y + 1), IM_COL32(i & 255, w * 30, 0, 255));
        }
        ImGui::End();
    }
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The floor: every list's vertex and index bytes copied once.
double copyPass(const ImDrawData* data, std::vector<uint8_t>& out) {
    const auto start = std::chrono::steady_clock::now();
    uint8_t* at = out.data();
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        const size_t vertexBytes = size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert);
        const size_t indexBytes = size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx);
        std::memcpy(at, list->VtxBuffer.Data, vertexBytes);
        std::memcpy(at + vertexBytes, list->IdxBuffer.Data, indexBytes);
        at += vertexBytes + indexBytes;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    return seconds(start);
}

void BM_UIConversion(benchmark::State& state) {
    static Tulm::Context* context = Tulm::ContextFactory::create(nullptr, 4).release();
    filament::Engine* engine = context->getEngine();
    Tulm::UI::InstanceUI ui(context);
    ui.makeCurrent();
    const int vertices = int(state.range(0));
    // Every frame the renderer does not catch up with leaves its upload commands and staging in flight.
    const int64_t catchUpEvery = state.range(1) ? 3 : 1;
    // The frame is recorded once; each iteration converts the same draw data again.
    ui.newFrame(800, 600, 1, 1, 1.0f / 60.0f);
    fill(vertices);
    ImGui::Render();
    ui.finishFrame();
    const ImDrawData* data = ImGui::GetDrawData();
    std::vector<uint8_t> copy(size_t(data->TotalVtxCount) * sizeof(ImDrawVert) +
                              size_t(data->TotalIdxCount) * sizeof(ImDrawIdx));
    double ours = 0.0;
    double floor = 0.0;
    int64_t frame = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ui.renderDrawData();
        benchmark::DoNotOptimize(ui.signature());
        ours += seconds(start);
        floor += copyPass(data, copy);
        if (++frame % catchUpEvery == 0) {
            state.PauseTiming();
            engine->flushAndWait();
            state.ResumeTiming();
        }
    }
    engine->flushAndWait();
    state.counters["ratio"] = ours / floor;
    state.counters["us_copy"] = floor * 1e6 / double(state.iterations());
    state.counters["vertices"] = double(ui.stagedVertexCount());
    state.counters["commands"] = double(data->CmdListsCount);
}
BENCHMARK(BM_UIConversion)
    ->ArgsProduct({{5000, 50000, 100000}, {0, 1}})
    ->ArgNames({"vertices", "pending"})
    ->Unit(benchmark::kMicrosecond);

void BM_UIConversionChanging(benchmark::State& state) {
    static Tulm::Context* context = Tulm::ContextFactory::create(nullptr, 4).release();
    filament::Engine* engine = context->getEngine();
    Tulm::UI::InstanceUI ui(context);
    ui.makeCurrent();
    const int vertices = int(state.range(0));
    std::vector<uint8_t> copy;
    double ours = 0.0;
    double floor = 0.0;
    int64_t frame = 0;
    size_t commands = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ui.newFrame(800, 600, 1, 1, 1.0f / 60.0f);
        fill(vertices, float(frame++ % 8) * 0.125f);
        ImGui::Render();
        ui.finishFrame();
        const ImDrawData* data = ImGui::GetDrawData();
        copy.resize(size_t(data->TotalVtxCount) * sizeof(ImDrawVert) + size_t(data->TotalIdxCount) * sizeof(ImDrawIdx));
        commands = size_t(data->CmdListsCount);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        ui.renderDrawData();
        benchmark::DoNotOptimize(ui.signature());
        ours += seconds(start);
        floor += copyPass(data, copy);
        state.PauseTiming();
        engine->flushAndWait();
        state.ResumeTiming();
    }
    engine->flushAndWait();
    state.counters["ratio"] = ours / floor;
    state.counters["us_copy"] = floor * 1e6 / double(state.iterations());
    state.counters["vertices"] = double(ui.stagedVertexCount());
    state.counters["commands"] = double(commands);
}
BENCHMARK(BM_UIConversionChanging)
    ->Arg(5000)
    ->Arg(50000)
    ->Arg(100000)
    ->ArgNames({"vertices"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
