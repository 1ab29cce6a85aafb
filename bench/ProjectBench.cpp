// A project of 100,000 items across 50 stages: creating it, the per-frame update walk (Selection::Update then
// Project::update, as the shell runs them), and selecting 10,000 of its items. Creation is compared with its
// floor, allocating and filling the same objects' bytes (an item and its node per item), in the same iteration:
// `ratio` is creation / floor. `ms_engine` is what the engine alone spends on the items' nodes (their entities and
// transform components), which creation includes and the floor does not. `records_per_load` is how many liveness records each further load leaves behind
// (0 when records are recycled). The frame walk should stay well under a millisecond per 10,000 idle items.
#include "DocumentBenchSupport.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/ContextFactory.h"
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
#include <filament/TransformManager.h>
#include <utils/EntityManager.h>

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

// What the engine alone makes for every item's node (two entities, their two transform components, the node's
// under the item's one and the item's under its layer's), timed like the floor: no part of it is ours to change.
double enginePass(std::vector<utils::Entity>& made) {
    Tulm::Context* context = engineContext();
    utils::EntityManager& entities = *context->getEntityManager();
    filament::TransformManager& transforms = *context->getTransformManager();
    const size_t items = size_t(Stages) * LayersPerStage * ItemsPerLayer;
    made.resize(2 * items + 1);
    const auto start = std::chrono::steady_clock::now();
    entities.create(1, made.data());
    transforms.create(made[0]);
    const auto layer = transforms.getInstance(made[0]);
    for (size_t i = 0; i < items; ++i) {
        utils::Entity* pair = &made[1 + 2 * i];
        entities.create(2, pair);
        transforms.create(pair[1], layer);
        transforms.create(pair[0], transforms.getInstance(pair[1]));
    }
    const double elapsed = seconds(start);
    for (utils::Entity entity : made) {
        transforms.destroy(entity);
    }
    entities.destroy(made.size(), made.data());
    return elapsed;
}

void BM_CreateProject(benchmark::State& state) {
    double ours = 0.0;
    double floor = 0.0;
    double engine = 0.0;
    std::vector<utils::Entity> engineEntities;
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
        // With the project's entities given back.
        engine += enginePass(engineEntities);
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
    state.counters["ms_engine"] = engine * 1e3 / double(state.iterations());
    state.counters["records_per_load"] =
        loads > 1 ? double(ReferenceInfoRegistry::instance().count() - recordsBefore) / double(loads - 1) : 0.0;
    // Two engine entities a node: past 65,535 nodes the engine has none left, and such nodes are made without.
    std::vector<Identifiable*> items;
    Project* counted = buildProject(&items);
    size_t withoutEntity = 0;
    for (Identifiable* item : items) {
        const ItemNode* node = static_cast<BenchItem*>(item)->getNode();
        withoutEntity += node->getEntity().isNull() || node->getTransformEntity().isNull() ? 1 : 0;
    }
    Project::dispose(counted);
    state.counters["nodes_without_entity"] = double(withoutEntity);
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
