// Frames of the POI table at 1,000, 10,000 and 50,000 POIs, with the list clipper (rows out of view skipped) and
// without it (every row laid out), each beside its floor, an empty UI frame, in the same run. Nothing changes
// between frames, so a frame only draws: no rebuild, no sort. In a window tall enough for 5,000 rows the draw
// data passes 65,535 vertices; `vtx_offset_ok` says whether every draw command then still indexes inside its
// vertex buffer through its vertex offset, as the UI renderer (which sets RendererHasVtxOffset) draws it.
#include "DocumentBenchSupport.h"
#include "UIFrameBenchSupport.h"
#include "studio/windows/DataTableContext.h"
#include "studio/core/POICategoryTable.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace Tulm::Studio::IntegrationUI;

Project* makeProject(int count) {
    Project* project = nullptr;
    Layer* layer = DocumentBench::projectWithOneLayer(project);
    layer->setLayerType(LayerType::Symbol);
    const auto& records = POICategoryTable::instance().records;
    for (int i = 0; i < count; ++i) {
        auto* poi = project->create<POIItem>("poi");
        poi->setLayer(layer);
        layer->items.push_back(poi);
        poi->category = records[static_cast<size_t>(i) % records.size()].code;
        char text[16];
        std::snprintf(text, sizeof text, "POI %05d", i);
        poi->displayText.texts[static_cast<size_t>(LocaleConfig::current().primary)] = text;
    }
    project->update();
    return project;
}

// Whether every command indexes inside its list's vertices from its vertex offset.
bool offsetsHold(const ImDrawData* data, int& vertices) {
    vertices = 0;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        vertices = std::max(vertices, list->VtxBuffer.Size);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const unsigned index = list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)] + cmd.VtxOffset;
                if (index >= static_cast<unsigned>(list->VtxBuffer.Size)) {
                    return false;
                }
            }
        }
    }
    return true;
}

void BM_POITableFrame(benchmark::State& state) {
    POICategoryTable::instance().loadForLocale(1);
    const int count = static_cast<int>(state.range(0));
    const bool clipped = state.range(1) != 0;
    // A window as tall as 5,000 rows: the visible rows alone pass 65,535 vertices.
    const float height = state.range(2) != 0 ? 5000.0f * 17.0f : 1000.0f;
    ImGuiContext* context = UIFrameBench::createContext();
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGui::GetIO().DisplaySize.y = std::max(ImGui::GetIO().DisplaySize.y, height);
    Project* project = makeProject(count);
    DataTableContext<POIItem> table;
    table.clipRows = clipped;
    const auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, height));
        ImGui::Begin("Table");
        table.render(project);
        ImGui::End();
        ImGui::Render();
    };
    frame();
    UIFrameBench::timeAgainstEmptyFrame(state, frame);
    frame();
    int vertices = 0;
    state.counters["vtx_offset_ok"] = offsetsHold(ImGui::GetDrawData(), vertices) ? 1.0 : 0.0;
    state.counters["vertices"] = vertices;
    state.counters["rows"] = static_cast<double>(table.rows.size());
    Project::dispose(project);
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_POITableFrame)
    ->ArgsProduct({{1000, 10000, 50000}, {1, 0}, {0}})
    ->Args({10000, 1, 1})
    ->ArgNames({"pois", "clipped", "tall"})
    ->Unit(benchmark::kMillisecond);

} // namespace
