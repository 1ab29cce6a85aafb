// Removing 10,000 of the 50,000 items of one layer as the editor's remove action does (one removal per selected
// object, inside one undo group), then undoing and redoing it through the map editor's command manager. The floor
// is one erase-by-marking pass over the same list: mark the 10,000, compact the list once. `ratio` is
// (remove + undo + redo) / floor; the target is well under 100 ms for the three together.
#include "DocumentBenchSupport.h"

#include "studio/editing/ItemAction.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentBench;

namespace {

constexpr size_t LayerItems = 50000;
constexpr size_t Removed = 10000;

void BM_RemoveItemsUndoRedo(benchmark::State& state) {
    auto* project = new Project();
    project->context = engineContext();
    project->root = project->create<StageGroup>("root");
    auto* stage = project->create<Stage>("stage");
    stage->setGroup(project->root);
    project->root->members.push_back(stage);
    auto* layer = project->create<Layer>("layer");
    layer->stage = stage;
    stage->layers.push_back(layer);
    for (size_t i = 0; i < LayerItems; ++i) {
        auto* item = project->create<BenchItem>("");
        item->setLayer(layer);
        layer->items.push_back(item);
    }
    layer->pendingFlags |= Layer::ItemsChanged;
    layer->update();
    // Every fifth item, in list order, as a selection made by sweeping over the layer would give them.
    std::vector<Item*> selected;
    for (size_t i = 0; i < LayerItems; i += LayerItems / Removed) {
        selected.push_back(layer->items[i]);
    }
    Tulm::Studio::CommandManager& manager = CommandContext::Instance().manager;

    double ours = 0.0;
    double floor = 0.0;
    double phases[3] = {0.0, 0.0, 0.0}; // remove, undo, redo
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            Tulm::Studio::CommandGroup group(manager, "Item - Remove Item(s)", nullptr);
            for (Item* item : selected) {
                ItemAction::RemoveObject(project, item, true);
            }
        }
        manager.flush();
        phases[0] += seconds(start);
        auto phase = std::chrono::steady_clock::now();
        manager.execute<Tulm::Studio::CommandUndo>();
        manager.flush();
        phases[1] += seconds(phase);
        phase = std::chrono::steady_clock::now();
        manager.execute<Tulm::Studio::CommandRedo>();
        manager.flush();
        phases[2] += seconds(phase);
        ours += seconds(start);

        state.PauseTiming();
        if (layer->items.size() != LayerItems - Removed) {
            state.SkipWithError("the removal did not take effect");
            break;
        }
        manager.execute<Tulm::Studio::CommandUndo>();
        manager.flush();
        manager.clear();
        layer->update();
        std::vector<Item*> list = layer->items;
        state.ResumeTiming();

        start = std::chrono::steady_clock::now();
        for (Item* item : selected) {
            item->state |= Statable::Removed;
        }
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const Item* item) { return (item->state & Statable::Removed) != 0; }),
                   list.end());
        benchmark::DoNotOptimize(list.data());
        floor += seconds(start);

        state.PauseTiming();
        for (Item* item : selected) {
            item->state &= ~Statable::Removed;
        }
        state.ResumeTiming();
    }
    state.counters["ratio"] = ours / std::max(floor, 1e-12);
    state.counters["ms_ours"] = ours * 1e3 / double(state.iterations());
    state.counters["ms_floor"] = floor * 1e3 / double(state.iterations());
    state.counters["ms_remove"] = phases[0] * 1e3 / double(state.iterations());
    state.counters["ms_undo"] = phases[1] * 1e3 / double(state.iterations());
    state.counters["ms_redo"] = phases[2] * 1e3 / double(state.iterations());
    manager.clear();
    Project::dispose(project);
}
BENCHMARK(BM_RemoveItemsUndoRedo)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
