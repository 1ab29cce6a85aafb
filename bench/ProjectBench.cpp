// A project of 100,000 items across 50 stages: creating it, the per-frame update walk (Selection::Update then
// Project::update, as the shell runs them), and selecting 10,000 of its items. No peer tool; the frame walk
// should stay well under a millisecond per 10,000 idle items.
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemNodable.h"
#include "studio/document/ItemNode.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/TypeFactoryRegistry.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Tulm::Studio::IntegrationUI;

namespace {

constexpr int Stages = 50;
constexpr int LayersPerStage = 4;
constexpr int ItemsPerLayer = 500; // 50 x 4 x 500 = 100,000 items

// An idle nodable item: its update has nothing pending, as most items in most frames.
class BenchItem : public ItemNodable {
public:
    BenchItem() { itemType = 2; }
    const std::type_info& typeInfo() const override { return typeid(BenchItem); }
    TypeFactoryBase* typeFactory() const override;
    void initialize() override { createNode(); }
};

class BenchItemFactory final : public DocumentTypeFactory<BenchItem, BenchItemFactory> {
public:
    const char* typeName() const override { return "BenchItem"; }
    Statable* create() const override { return new BenchItem(); }
};

TypeFactoryBase* BenchItem::typeFactory() const {
    return &BenchItemFactory::instance();
}

const bool registered = [] {
    TypeFactoryRegistry::instance().add(typeid(BenchItem), &BenchItemFactory::instance(), "BenchItem");
    return true;
}();

Project* buildProject(std::vector<Identifiable*>* items) {
    auto* project = new Project();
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

void BM_CreateProject(benchmark::State& state) {
    for (auto _ : state) {
        Project* project = buildProject(nullptr);
        benchmark::DoNotOptimize(project);
        state.PauseTiming();
        Project::dispose(project);
        state.ResumeTiming();
    }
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
