// One frame of the state-machine canvas with 500 states (a title, an input, two outputs and a tag each) and 1,000
// links, against the floor of drawing as many node rectangles and link curves straight into the draw list in a
// frame of its own: what laying out, picking and selecting add to the drawing itself.
#include "UIFrameBenchSupport.h"

#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/NodeEditor.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <string>

namespace {

using namespace Tulm::VisualFSM;

constexpr int kStates = 500;
constexpr int kLinks = 1000;

void BM_CanvasFrame(benchmark::State& state) {
    ImGuiContext* context = UIFrameBench::createContext();
    // As the studio's renderer says: one window's list may pass 65,536 vertices.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    FSMProject project;
    FSM* fsm = project.createFSM("bench", Uuid{}, -1);
    for (int i = 0; i < kStates; ++i) {
        State* s = fsm->addState("state " + std::to_string(i), Uuid{}, 101 + i, nullptr);
        s->position = {float(i % 25) * 180.0f, float(i / 25) * 140.0f};
        Runnable& runnable = s->runnables.append();
        runnable.setMethod(Runnable::SetActive);
    }
    fsm->incremental = 100 + kStates;
    for (int i = 0; i < kLinks; ++i) {
        int32_t id = 0;
        fsm->takeNextId(id);
        const int32_t from = 101 + i % kStates;
        const int32_t to = 101 + (i * 7 + 3) % kStates;
        Transition* t = fsm->addTransition("on_tapped", Uuid{}, id, Link{from, i / kStates, to, Link::kInputPin}, nullptr);
        t->isAuto = i % 3 == 0;
    }
    fsm->editorFlags |= Component::PlaceNodes;
    NodeEditor editor;
    editor.makeCurrent();

    auto window = [](const char* name) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1920, 1080));
        ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration);
    };
    auto canvasFrame = [&] {
        ImGui::NewFrame();
        window("canvas");
        fsm->renderNode();
        ImGui::End();
        ImGui::Render();
    };
    // The floor: the same number of rectangles (node, title bar) and curves, drawn directly.
    auto drawnFrame = [&] {
        ImGui::NewFrame();
        window("direct");
        ImDrawList* list = ImGui::GetWindowDrawList();
        for (const State* s : fsm->states) {
            const ImVec2 min(s->position.x * 0.25f, s->position.y * 0.25f);
            list->AddRectFilled(min, ImVec2(min.x + 30, min.y + 28), 0xff373737, 1.0f);
            list->AddRectFilled(min, ImVec2(min.x + 30, min.y + 6), 0xff646464, 1.0f);
        }
        for (const auto& [link, t] : fsm->transitions) {
            const State* a = fsm->findState(link.prevState);
            const State* b = fsm->findState(link.nextState);
            const ImVec2 p0(a->position.x * 0.25f + 30, a->position.y * 0.25f + 10);
            const ImVec2 p1(b->position.x * 0.25f, b->position.y * 0.25f + 10);
            list->AddBezierCubic(p0, ImVec2(p0.x + 20, p0.y), ImVec2(p1.x - 20, p1.y), p1, 0xff2fef4a, 0.5f, 8);
        }
        ImGui::End();
        ImGui::Render();
    };
    canvasFrame();
    canvasFrame(); // fitted: every node in view
    const auto seconds = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double ours = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        canvasFrame();
        ours += seconds(start);
        start = std::chrono::steady_clock::now();
        drawnFrame();
        floor += seconds(start);
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    state.counters["ratio"] = floor > 0.0 ? ours / floor : 0.0;
    state.counters["frame_us"] = benchmark::Counter(ours * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["floor_us"] = benchmark::Counter(floor * 1e6, benchmark::Counter::kAvgIterations);
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_CanvasFrame)->Unit(benchmark::kMillisecond);

} // namespace
