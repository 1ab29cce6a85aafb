// One frame of the state-machine canvas with 500 states (a title, an input, two outputs and a tag each) and 1,000
// links, against the floor of drawing the same primitives straight into the draw list in a frame of its own: each
// node's rounded background, title bar and outline, its title, pin labels, pins and framed tag, each link's curve
// at the canvas's thickness and segment count, and the grid, all at the places and sizes the canvas laid out
// (read once, before timing). The ratio is what laying out, picking and selecting add to the drawing itself.
// (Two plain rectangles and a thin curve a node, the floor this once had, left out the glyphs, corners and pins
// that the canvas must draw, so its ratio measured mostly ImGui's own tessellation.)
#include "UIFrameBenchSupport.h"

#include "Tulm/VisualFSM/EditorCatalog.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/NodeEditor.h"
#include "Tulm/VisualFSM/Runnable.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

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
    canvasFrame();
    canvasFrame(); // fitted: every node in view
    canvasFrame(); // laid out at the fitted zoom

    // The floor's drawing, read from the canvas's layout of the fitted frame.
    struct DrawnPin {
        ImVec2 at, text;
        const char* label;
        bool input;
    };
    struct DrawnNode {
        ImVec2 min, max, titleMax, titleText, tagMin, tagMax, tagText;
        std::string title, tag;
        std::vector<DrawnPin> pins;
    };
    const float zoom = editor.zoom();
    const float fontSize = ImGui::GetFontSize();
    const ImVec2 pad = editor.style.nodePadding * zoom;
    std::vector<DrawnNode> drawnNodes;
    for (const State* s : fsm->states) {
        DrawnNode& node = drawnNodes.emplace_back();
        node.min = editor.gridToScreen(ImVec2(s->position.x, s->position.y));
        node.max = node.min + editor.nodeDimensions(s->id) * zoom;
        node.titleMax = ImVec2(node.max.x, node.min.y + fontSize * zoom + 2 * pad.y);
        node.titleText = node.min + pad;
        node.title = s->name;
        float lowest = node.titleMax.y;
        for (int32_t pin = Link::kInputPin, k = 0; k < 8; pin = k++) {
            ImVec2 at;
            if (!editor.pinScreenPosition(pinId(s->id, pin), at)) {
                continue;
            }
            const bool input = pin == Link::kInputPin;
            const char* label = input ? "In" : "Out";
            const float width = ImGui::CalcTextSize(label).x * zoom;
            const ImVec2 text(input ? node.min.x + pad.x : node.max.x - pad.x - width, at.y - fontSize * zoom * 0.5f);
            node.pins.push_back(DrawnPin{at, text, label, input});
            lowest = std::max(lowest, at.y);
        }
        node.tag = Runnable::describe(s->runnables.items.front(), EditorCatalog::instance()).text;
        node.tagMin = ImVec2(node.min.x + pad.x, lowest + (fontSize * 0.5f + 4.0f) * zoom);
        node.tagMax = node.tagMin + ImVec2(ImGui::CalcTextSize(node.tag.c_str()).x + 8.0f, fontSize + 8.0f) * zoom;
        node.tagText = node.tagMin + ImVec2(4.0f, 4.0f) * zoom;
    }
    struct DrawnLink {
        ImVec2 points[4];
        int segments;
    };
    std::vector<DrawnLink> drawnLinks;
    for (const auto& [link, t] : fsm->transitions) {
        ImVec2 from, to;
        if (!editor.pinScreenPosition(link.fromPinId(), from) || !editor.pinScreenPosition(link.toPinId(), to)) {
            continue;
        }
        const float reach = std::max(std::fabs(to.x - from.x) * 0.5f, 40.0f * zoom);
        const ImVec2 d = to - from;
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        const int segments = std::clamp(int(length * editor.style.linkLineSegmentsPerLength * 0.1f), 8, 32);
        drawnLinks.push_back(DrawnLink{{from, from + ImVec2(reach, 0), to - ImVec2(reach, 0), to}, segments});
    }
    const NodeEditor::Style& look = editor.style;
    const ImVec2 origin = editor.canvasOrigin();
    const ImVec2 end = origin + editor.canvasSize();
    auto drawnFrame = [&] {
        ImGui::NewFrame();
        window("direct");
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImFont* font = ImGui::GetFont();
        const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
        const float rounding = look.nodeCornerRounding * zoom;
        const float scaled = fontSize * zoom;
        list->PushClipRect(origin, end, true);
        list->AddRectFilled(origin, end, look.colors[NodeEditor::GridBackground]);
        const float step = look.gridSpacing * zoom;
        const ImU32 gridLine = look.colors[NodeEditor::GridLine];
        for (float x = std::fmod(editor.panning().x * zoom, step); x < end.x - origin.x; x += step) {
            list->AddLine(ImVec2(origin.x + x, origin.y), ImVec2(origin.x + x, end.y), gridLine);
        }
        for (float y = std::fmod(editor.panning().y * zoom, step); y < end.y - origin.y; y += step) {
            list->AddLine(ImVec2(origin.x, origin.y + y), ImVec2(end.x, origin.y + y), gridLine);
        }
        for (const DrawnLink& l : drawnLinks) {
            list->AddBezierCubic(l.points[0], l.points[1], l.points[2], l.points[3], look.colors[NodeEditor::Link],
                                 look.linkThickness * zoom, l.segments);
        }
        for (const DrawnNode& n : drawnNodes) {
            list->AddRectFilled(n.min, n.max, look.colors[NodeEditor::NodeBackground], rounding);
            list->AddRectFilled(n.min, n.titleMax, look.colors[NodeEditor::TitleBar], rounding,
                                ImDrawFlags_RoundCornersTop);
            list->AddRect(n.min, n.max, look.colors[NodeEditor::NodeOutline], rounding, 0, zoom);
            list->AddText(font, scaled, n.titleText, text, n.title.c_str());
            const float r = look.pinRadius * zoom;
            for (const DrawnPin& p : n.pins) {
                list->AddText(font, scaled, p.text, 0xff2fef4a, p.label);
                if (p.input) {
                    list->AddTriangleFilled(p.at + ImVec2(-r, -r), p.at + ImVec2(r, 0), p.at + ImVec2(-r, r),
                                            look.colors[NodeEditor::Pin]);
                } else {
                    list->AddCircleFilled(p.at, r, look.colors[NodeEditor::Pin]);
                }
            }
            list->AddRectFilled(n.tagMin, n.tagMax, 0xff666666, 4.0f * zoom);
            list->AddText(font, scaled, n.tagText, text, n.tag.c_str());
        }
        list->PopClipRect();
        ImGui::End();
        ImGui::Render();
    };
    const auto seconds = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // The vertices each frame hands to the renderer: the floor's should match the canvas's.
    const auto vertices = [] { return double(ImGui::GetDrawData()->TotalVtxCount); };
    canvasFrame();
    state.counters["vertices"] = vertices();
    drawnFrame();
    state.counters["floor_vertices"] = vertices();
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
