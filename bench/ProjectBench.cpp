// A project of 100,000 items across 50 stages: creating it, the per-frame update walk (Selection::Update then
// Project::update, as the shell runs them), and selecting 10,000 of its items. Creation is compared with its
// floor, allocating and filling the same objects' bytes (an item and its node per item), in the same iteration:
// `ratio` is creation / floor. `records_per_load` is how many liveness records each further load leaves behind
// (0 when records are recycled). `nodes_unplaced` counts the item nodes that are not under their layer's node, and
// `entities_taken` the entities all nodes of the context hold with the project open (item nodes that draw nothing
// take none). The frame walk should stay well under a millisecond per 10,000 idle items.
#include "DocumentBenchSupport.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/Scene/NodeManager.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemNodable.h"
#include "studio/document/ItemNode.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/TypeFactoryRegistry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <new>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentBench;

namespace {

constexpr int Stages = 50;
constexpr int LayersPerStage = 4;
constexpr int ItemsPerLayer = 500; // 50 x 4 x 500 = 100,000 items

Project* buildProject(std::vector<Identifiable*>* items) {
    auto* project = new Project();
    project->context = engineContext();
    project->root = project->create<StageGroup>("root");
    for (int s = 0; s < Stages; ++s) {
        auto* stage = project->create<Stage>("stage");
        stage->setGroup(project->root);
        project->root->members.push_back(stage);
        for (int l = 0; l < LayersPerStage; ++l) {
            auto* layer = project->create<Layer>("layer");
            layer->stage = stage;
            layer->getNode()->setParent(stage->getNode());
            stage->layers.push_back(layer);
            layer->items.reserve(ItemsPerLayer);
            for (int i = 0; i < ItemsPerLayer; ++i) {
                auto* item = project->create<BenchItem>("");
                item->setLayer(layer);
                layer->items.push_back(item);
                if (items) {
                    items->push_back(item);
                }
            }
            layer->pendingFlags |= Layer::ItemsChanged;
        }
        stage->pendingFlags |= Stage::LayersChanged;
    }
    project->root->pendingFlags |= StageGroup::MembersChanged;
    project->selection().Update();
    project->update();
    return project;
}

// The floor: the bytes of every item and its node allocated and written once, then freed untimed.
double floorPass(std::vector<void*>& blocks) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Stages * LayersPerStage * ItemsPerLayer; ++i) {
        for (size_t size : {sizeof(BenchItem), sizeof(ItemNode)}) {
            void* block = ::operator new(size);
            std::memset(block, 0, size);
            blocks.push_back(block);
        }
    }
    benchmark::DoNotOptimize(blocks.data());
    return seconds(start);
}

void BM_CreateProject(benchmark::State& state) {
    double ours = 0.0;
    double floor = 0.0;
    std::vector<void*> blocks;
    blocks.reserve(size_t(2) * Stages * LayersPerStage * ItemsPerLayer);
    size_t recordsBefore = 0;
    size_t loads = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Project* project = buildProject(nullptr);
        benchmark::DoNotOptimize(project);
        ours += seconds(start);
        floor += floorPass(blocks);
        state.PauseTiming();
        Project::dispose(project);
        for (void* block : blocks) {
            ::operator delete(block);
        }
        blocks.clear();
        // The first load fills the registry; what later loads add is what they leak.
        if (loads++ == 0) {
            recordsBefore = ReferenceInfoRegistry::instance().count();
        }
        state.ResumeTiming();
    }
    state.counters["ratio"] = ours / floor;
    state.counters["ms_ours"] = ours * 1e3 / double(state.iterations());
    state.counters["ms_floor"] = floor * 1e3 / double(state.iterations());
    state.counters["records_per_load"] =
        loads > 1 ? double(ReferenceInfoRegistry::instance().count() - recordsBefore) / double(loads - 1) : 0.0;
    std::vector<Identifiable*> items;
    Project* counted = buildProject(&items);
    size_t unplaced = 0;
    size_t entities = 0;
    const Tulm::NodeManager& nodes = *engineContext()->getNodeManager();
    for (uint32_t r = 1; r < nodes.getInstanceCount(); ++r) {
        entities += nodes.getNode(r)->hasEntities() ? 2 : 0;
    }
    for (Identifiable* item : items) {
        const auto* bench = static_cast<BenchItem*>(item);
        unplaced += bench->getNode()->getParent() != bench->layer()->getNode() ? 1 : 0;
    }
    Project::dispose(counted);
    state.counters["nodes_unplaced"] = double(unplaced);
    state.counters["entities_taken"] = double(entities);
    state.SetItemsProcessed(state.iterations() * Stages * LayersPerStage * ItemsPerLayer);
}
BENCHMARK(BM_CreateProject)->Unit(benchmark::kMillisecond);

void BM_FrameUpdate(benchmark::State& state) {
    std::vector<Identifiable*> items;
    Project* project = buildProject(&items);
    Selection& selection = project->selection();
    if (state.range(0) > 0) {
        selection.Assign(std::vector<Identifiable*>(items.begin(), items.begin() + state.range(0)));
    }
    for (auto _ : state) {
        selection.Update();
        project->update();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(items.size()));
    Project::dispose(project);
}
BENCHMARK(BM_FrameUpdate)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SelectItems(benchmark::State& state) {
    std::vector<Identifiable*> items;
    Project* project = buildProject(&items);
    const std::vector<Identifiable*> chosen(items.begin(), items.begin() + 10000);
    Selection& selection = project->selection();
    for (auto _ : state) {
        selection.Assign(chosen);
        selection.Update();
        benchmark::DoNotOptimize(selection.hash());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(chosen.size()));
    Project::dispose(project);
}
BENCHMARK(BM_SelectItems)->Unit(benchmark::kMicrosecond);

} // namespace
