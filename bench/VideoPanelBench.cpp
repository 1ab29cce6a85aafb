// The property panel of a multi-selection of 5,000 videos, drawn as every frame draws it while the selection
// stands: the transform, property, audio and AR rows, each telling from all the selected items whether they agree
// or show "*". The floor is a bare UI frame (new frame and render alone) in the same iteration; "ratio" is the
// panel frame's time over the floor's.
#include "UIFrameBenchSupport.h"
#include "studio/ar/ARItemPanels.h"
#include "studio/ar/ARRegistration.h"
#include "studio/ar/VideoARItem.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include "Tulm/Core/Logger.h"

#include <string>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;

namespace {

constexpr int kSelected = 5000;

// The AR classes registered before the document's, as the program does.
[[maybe_unused]] const bool registered = [] {
    registerExpansionAR();
    Tulm::Studio::ExpansionRegistry::connectDocument();
    return true;
}();

struct Quiet : Tulm::Logger {
    void write(const char*) override {}
};

// Videos that differ in every other row, so that the panel shows the mixed state throughout.
ProjectPointer makeProject() {
    ProjectPointer project(new Project());
    project->root = project->create<StageGroup>("Root");
    project->stageGroups.push_back(project->root);
    auto* stage = project->create<Stage>("Floor");
    stage->setGroup(project->root);
    project->root->members.push_back(stage);
    project->stages.push_back(stage);
    auto* layer = project->create<Layer>("Object");
    layer->setLayerType(LayerType::Object);
    layer->stage = stage;
    stage->layers.push_back(layer);
    for (int i = 0; i < kSelected; ++i) {
        auto* video = project->create<VideoARItem>("Video " + std::to_string(i));
        video->setPosition(double3(i % 100, 0.0, i / 100));
        video->useBackface = i % 2 == 0;
        video->isInteractable = i % 3 == 0;
        video->setLayer(layer);
        layer->items.push_back(video);
    }
    project->selection().setCurrentStage(stage);
    project->selection().setCurrentLayer(layer);
    project->selection().Assign(std::vector<Identifiable*>(layer->items.begin(), layer->items.end()));
    return project;
}

void BM_MultipleVideoPanelFrame(benchmark::State& state) {
    Tulm::Logger::install(new Quiet());
    ProjectPointer project = makeProject();
    if (project->selection().list().size() != size_t(kSelected)) {
        state.SkipWithError("the videos were not selected");
        return;
    }
    ImGuiContext* context = UIFrameBench::createContext();
    EditableVideoARItemMultiple panel;
    UIFrameBench::timeAgainstEmptyFrame(state, [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ImVec2(360, 1000));
        ImGui::Begin("Properties");
        panel.render(project.get(), false);
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    });
    state.counters["selected"] = double(panel.targets.size());
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_MultipleVideoPanelFrame)->Unit(benchmark::kMicrosecond);

} // namespace
