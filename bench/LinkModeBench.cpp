// The link mode's per-frame work while the camera moves: rebuilding the hoverables of a project with 20,000 graph
// nodes in its Route layers and finding the one under the pointer. The floor is a bare walk of the same project
// that only counts the items. `ratio` is (refresh + findTopmost) / walk; the target is 2 ms a frame.
#include "DocumentBenchSupport.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/LinkInteractionHandler.h"
#include "studio/editing/LinkInteractionJointVisitor.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentBench;

namespace {

constexpr int kNodes = 20000;
constexpr int kLayers = 20;

class CountingVisitor : public ProjectVisitor {
public:
    void visitItem(Item&) override { ++items; }
    size_t items = 0;
};

void BM_LinkModeRefresh(benchmark::State& state) {
    auto* project = new Project();
    project->context = engineContext();
    project->root = project->create<StageGroup>("root");
    auto* stage = project->create<Stage>("stage");
    stage->setGroup(project->root);
    project->root->members.push_back(stage);
    for (int l = 0; l < kLayers; ++l) {
        auto* layer = project->create<Layer>("route");
        layer->setLayerType(LayerType::Route);
        layer->stage = stage;
        stage->layers.push_back(layer);
        for (int i = 0; i < kNodes / kLayers; ++i) {
            auto* node = project->create<GraphNodeItem>("");
            node->transitType = 5;
            node->setLayer(layer);
            layer->items.push_back(node);
        }
        layer->pendingFlags |= Layer::ItemsChanged;
    }
    stage->pendingFlags |= Stage::LayersChanged;
    project->root->pendingFlags |= StageGroup::MembersChanged;
    Tulm::Studio::GlobalContext::Instance()->SetProject(project);
    project->selection().Update();
    project->update();
    project->selection().Add(stage->layers[0]->items[0]);

    if (project->stages.empty() || project->selection().selected().empty()) {
        state.SkipWithError("the project was not built");
        return;
    }
    LinkInteractionHandler handler(engineContext());
    handler.registerVisitor<LinkInteractionJointVisitor>();
    Tulm::PickContext pointer;
    double ours = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // A camera change forces the rebuild each frame.
        handler.dirty = true;
        handler.updateHovered(pointer);
        benchmark::DoNotOptimize(handler.hovered);
        ours += seconds(start);

        start = std::chrono::steady_clock::now();
        CountingVisitor walk;
        project->visitTree(walk);
        benchmark::DoNotOptimize(walk.items);
        floor += seconds(start);
    }
    state.counters["hoverables"] = double(handler.hoverables.size());
    state.counters["ratio"] = ours / std::max(floor, 1e-12);
    state.counters["ms_ours"] = ours * 1e3 / double(state.iterations());
    state.counters["ms_walk"] = floor * 1e3 / double(state.iterations());
    handler.reset();
    Tulm::Studio::GlobalContext::Instance()->SetProject(nullptr);
    Project::dispose(project);
}
BENCHMARK(BM_LinkModeRefresh)->Unit(benchmark::kMillisecond);

} // namespace
