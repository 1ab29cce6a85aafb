// Frame time of the hierarchy window with one open layer of 100,000 items, and of the message window over a
// board of 1,000,000 lines with and without a filter, each beside its floor timed in the same run: a bare list of
// as many rows through the UI library's list clipper (`ratio` = window frame / floor frame). Both windows lay out
// only the rows in view; the filtered board tests only the lines appended since the last frame (argument 2:
// 100 new lines a frame).
#include "DocumentBenchSupport.h"
#include "studio/windows/HierarchyView.h"
#include "studio/windows/MessageBoard.h"
#include "studio/windows/ViewMessageBoard.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using namespace Tulm::Studio::IntegrationUI;
using DocumentBench::seconds;

struct UI {
    UI() {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1920, 1080);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~UI() { ImGui::DestroyContext(context); }
    double frame(const std::function<void()>& contents) {
        const auto start = std::chrono::steady_clock::now();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 1000));
        ImGui::Begin("Window");
        contents();
        ImGui::End();
        ImGui::Render();
        return seconds(start);
    }
    ImGuiContext* context;
};

void floorList(int rows) {
    ImGuiListClipper clipper;
    clipper.Begin(rows, ImGui::GetFrameHeightWithSpacing());
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            ImGui::Text("row %d", i);
        }
    }
}

void report(benchmark::State& state, double measured, double floor) {
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = 1e3 * measured / n;
    state.counters["floor_ms"] = 1e3 * floor / n;
    state.counters["ratio"] = floor > 0.0 ? measured / floor : 0.0;
}

void BM_HierarchyOpenLayer(benchmark::State& state) {
    constexpr int kItems = 100000;
    UI ui;
    Project* project = nullptr;
    Layer* layer = DocumentBench::projectWithOneLayer(project);
    for (int i = 0; i < kItems; ++i) {
        auto* item = project->create<DocumentBench::BenchItem>("item " + std::to_string(i));
        item->setLayer(layer);
        layer->items.push_back(item);
    }
    project->update();
    HierarchyView view;
    view.project = project;
    // Selecting an item makes its stage and layer current and revealed, which opens both nodes.
    project->selection().SelectOnly(layer->items.front());
    project->selection().Update();
    ui.frame([&] { view.render(false); });
    project->selection().Update();
    double measured = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        measured += ui.frame([&] { view.render(false); });
        floor += ui.frame([&] { floorList(kItems); });
    }
    state.counters["rows"] = static_cast<double>(view.drawnRows.size());
    report(state, measured, floor);
    Project::dispose(project);
}
BENCHMARK(BM_HierarchyOpenLayer)->Unit(benchmark::kMillisecond);

void BM_MessageBoard(benchmark::State& state) {
    constexpr int kLines = 1000000;
    const bool filtered = state.range(0) != 0;
    const int appended = state.range(0) == 2 ? 100 : 0;
    UI ui;
    MessageBoard board;
    for (int i = 0; i < kLines; ++i) {
        board.append(("I/TileTree::fetch() -> tile 12 " + std::to_string(i) + " 1365 : cached").c_str());
    }
    std::snprintf(board.filter.InputBuf, sizeof board.filter.InputBuf, "%s", filtered ? "99999" : "");
    board.filter.Build();
    double measured = 0.0;
    double floor = 0.0;
    int next = kLines;
    for (auto _ : state) {
        for (int i = 0; i < appended; ++i, ++next) {
            board.post(("I/TileTree::fetch() -> tile 12 " + std::to_string(next) + " 1365 : cached").c_str());
        }
        measured += ui.frame([&] { ViewMessageBoard::render(board); });
        floor += ui.frame([&] { floorList(kLines); });
    }
    report(state, measured, floor);
}
BENCHMARK(BM_MessageBoard)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
