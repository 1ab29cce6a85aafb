// Cost of one editor frame skeleton: the menu bar, the status bar and the dock layer with seven docked editor
// windows (two pairs sharing a dock space as tabs), against its floor: an empty UI frame (new frame and render of
// the UI library alone), timed in the same iteration (`ratio` = frame with the dock layer / empty frame).
// Target: well under 2 ms a frame, a small multiple of the empty frame.
#include "studio/core/DockLayout.h"
#include "studio/core/GlobalContext.h"

#include "UIFrameBenchSupport.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdint>

namespace {

using Tulm::Studio::DockLayout;

struct Window {
    const char* name;
    uint32_t dock;
};

void BM_DockLayoutFrame(benchmark::State& state) {
    ImGuiContext* context = UIFrameBench::createContext();

    Tulm::Studio::GlobalContext global;
    global.leftMaxWidth = 360.0f;
    global.rightMaxWidth = 360.0f;
    global.downMaxHeight = 240.0f;
    const Window windows[] = {
        {"Hierarchy###window.stage", DockLayout::WindowDockId(DockLayout::LEFT, 0, 0)},
        {"Table###window.table", DockLayout::WindowDockId(DockLayout::LEFT, 0, 0)},
        {"Editable###window.editable", DockLayout::WindowDockId(DockLayout::RIGHT, 0, 0)},
        {"History###window.history", DockLayout::WindowDockId(DockLayout::RIGHT, 0, 0)},
        {"Message###window.message", DockLayout::WindowDockId(DockLayout::DOWN, 0, 0)},
        {"Asset###window.asset", DockLayout::WindowDockId(DockLayout::DOWN, 1, 0)},
        {"Street Viewer###window.viewer.street", 0},
    };
    const auto editorFrame = [&] {
        ImGui::NewFrame();
        global.Render();
        for (const Window& window : windows) {
            global.dockLayout->setNextWindowDock(window.dock, true);
            if (global.dockLayout->begin(window.name)) {
                ImGui::TextUnformatted(window.name);
            }
            global.dockLayout->end();
        }
        ImGui::Render();
    };
    UIFrameBench::timeAgainstEmptyFrame(state, editorFrame);
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_DockLayoutFrame)->Unit(benchmark::kMicrosecond);

} // namespace
