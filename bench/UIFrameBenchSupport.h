#pragma once

// What the UI frame benchmarks share: a headless UI context of a full-HD display, and the timing of a frame
// against its floor, an empty UI frame (new frame and render alone) in the same iteration.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>

namespace UIFrameBench {

inline ImGuiContext* createContext() {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1920, 1080);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    return context;
}

// Sets `ratio` (frame / empty frame) and `frame_us`.
template <typename Frame> void timeAgainstEmptyFrame(benchmark::State& state, const Frame& frame) {
    const auto seconds = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    frame();
    double ours = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        frame();
        ours += seconds(start);
        start = std::chrono::steady_clock::now();
        ImGui::NewFrame();
        ImGui::Render();
        floor += seconds(start);
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    state.counters["ratio"] = floor > 0.0 ? ours / floor : 0.0;
    state.counters["frame_us"] = benchmark::Counter(ours * 1e6, benchmark::Counter::kAvgIterations);
}

} // namespace UIFrameBench
