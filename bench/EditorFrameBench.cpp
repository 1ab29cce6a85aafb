// Cost of the editor UI callback per frame once signed in, over an empty project and over one of 10,000 items,
// against its floor: an empty UI frame (new frame and render of the UI library alone), timed in the same
// iteration (`ratio` = callback frame / empty frame). Target: under 2 ms a frame.
#include "DocumentBenchSupport.h"

#include "studio/AuthSession.h"
#include "studio/DockLayout.h"
#include "studio/EditorFrame.h"
#include "studio/GlobalContext.h"
#include "studio/Preference.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>

namespace {

using namespace DocumentBench;

Project* buildProject(int items) {
    auto* project = new Project();
    project->context = engineContext();
    project->root = project->create<StageGroup>("root");
    auto* stage = project->create<Stage>("stage");
    stage->setGroup(project->root);
    project->root->members.push_back(stage);
    auto* layer = project->create<Layer>("layer");
    layer->stage = stage;
    layer->getNode()->setParent(stage->getNode());
    stage->layers.push_back(layer);
    for (int i = 0; i < items; ++i) {
        auto* item = project->create<BenchItem>("");
        item->setLayer(layer);
        layer->items.push_back(item);
    }
    layer->pendingFlags |= Layer::ItemsChanged;
    stage->pendingFlags |= Stage::LayersChanged;
    project->root->pendingFlags |= StageGroup::MembersChanged;
    project->selection().Update();
    project->update();
    return project;
}

void BM_EditorFrame(benchmark::State& state) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1920, 1080);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    Tulm::Studio::GlobalContext& global = *Tulm::Studio::GlobalContext::Instance();
    Tulm::Studio::Preference preference;
    Tulm::Studio::AuthSession::instance().preference = &preference;
    Tulm::Studio::AuthSession::instance().login("bench@example.org", "bench");
    Project* project = buildProject(static_cast<int>(state.range(0)));
    global.project = project;

    const auto editorFrame = [&] {
        ImGui::NewFrame();
        Tulm::Studio::EditorFrame::Run(global, true);
        ImGui::Render();
    };
    editorFrame();
    double ours = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        editorFrame();
        ours += seconds(start);
        start = std::chrono::steady_clock::now();
        ImGui::NewFrame();
        ImGui::Render();
        floor += seconds(start);
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    state.counters["ratio"] = floor > 0.0 ? ours / floor : 0.0;
    state.counters["frame_us"] = benchmark::Counter(ours * 1e6, benchmark::Counter::kAvgIterations);
    global.project = nullptr;
    Project::dispose(project);
    Tulm::Studio::AuthSession::instance().logout();
    Tulm::Studio::AuthSession::instance().preference = nullptr;
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_EditorFrame)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
