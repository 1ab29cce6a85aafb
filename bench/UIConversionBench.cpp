// Cost of turning one UI frame's draw data into the renderable (staging, upload, builder, signature), on
// Filament's no-op back end. Peer: filagui's ImGuiHelper does the same conversion. Target: under 1 ms a frame at
// 50,000 vertices.
#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/UI/InstanceUI.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

namespace {

// A frame of about `vertices` vertices: filled rectangles (4 vertices each) spread over a few windows, so both
// the merging of lists and the per-command work are measured.
void fill(int vertices) {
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
            const float x = float(w * 90 + i % 80);
            const float y = float(i / 80 % 400);
            list->AddRectFilled(ImVec2(x, y), ImVec2(x + 1, y + 1), IM_COL32(i & 255, w * 30, 0, 255));
        }
        ImGui::End();
    }
}

void BM_UIConversion(benchmark::State& state) {
    static Tulm::Context* context = Tulm::ContextFactory::create(nullptr, 4).release();
    Tulm::UI::InstanceUI ui(context);
    ui.makeCurrent();
    const int vertices = int(state.range(0));
    // The frame is recorded once; each iteration converts the same draw data again.
    ui.newFrame(800, 600, 1, 1, 1.0f / 60.0f);
    fill(vertices);
    ImGui::Render();
    ui.finishFrame();
    for (auto _ : state) {
        ui.renderDrawData();
        benchmark::DoNotOptimize(ui.signature());
    }
    state.counters["vertices"] = double(ui.stagedVertexCount());
    state.counters["commands"] = double(ImGui::GetDrawData()->CmdListsCount);
}
BENCHMARK(BM_UIConversion)->Arg(5000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
