// The scene graph's share of a frame on the no-op back end: every node's end of frame, then each view's scene
// preparation (walk, updates in type order, refill of the Filament scene, checksum), for large trees and up to four
// views over one tree. Compare with the frame budget (16.7 ms) rather than a peer.
#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <benchmark/benchmark.h>
#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <utils/EntityManager.h>

#include <memory>
#include <vector>

namespace {

// A node that draws one renderable of its own (its node entity).
struct Drawn : Tulm::Node {
    explicit Drawn(Tulm::Context* context) : Node(context) {
        filament::RenderableManager::Builder(1)
            .boundingBox({{0, 0, 0}, {1, 1, 1}})
            .culling(false)
            .build(*context->getEngine(), getEntity());
    }
    const utils::Entity* renderables() const override { return entityAddress(); }
    size_t renderableCount() const override { return 1; }
};

struct World {
    World(int nodes, int views) : context(nullptr, 4) {
        Tulm::ContextFactory::install(context);
        main = new Tulm::Screen(&context);
        for (int v = 1; v < views; ++v) {
            main->createShared();
        }
        Tulm::Node* root = main->getScene()->getRoot();
        // Groups of 100 under the root; one node in ten draws.
        Tulm::Node* group = nullptr;
        for (int i = 0; i < nodes; ++i) {
            Tulm::Node* node = (i % 10 == 0) ? new Drawn(&context) : new Tulm::Node(&context);
            if (i % 100 == 0) {
                node->setParent(root);
                group = node;
            } else {
                node->setParent(group);
            }
        }
    }

    void endFrame() {
        Tulm::NodeManager* manager = context.getNodeManager();
        for (uint32_t i = 1, n = manager->getInstanceCount(); i < n; ++i) {
            manager->getNode(i)->endFrame();
        }
    }

    Tulm::Context context;
    Tulm::Screen* main = nullptr;
};

void BM_EndFrame(benchmark::State& state) {
    World world(int(state.range(0)), 1);
    for (auto _ : state) {
        world.endFrame();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EndFrame)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ScenePrepare(benchmark::State& state) {
    World world(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        world.endFrame();
        world.main->prepare();
        benchmark::DoNotOptimize(world.main->changeSignature());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_ScenePrepare)->Args({10000, 1})->Args({100000, 1})->Args({100000, 4})->Unit(benchmark::kMillisecond);

} // namespace
