// Event dispatch per frame: 10,000 events of a few types across 50 handlers, with and without target filtering.
// Peer: a plain vector of std::function listeners walked per event (what a hand-rolled observer does).
#include "Tulm/Event/EventManager.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace {

constexpr int kEvents = 10000;
constexpr int kHandlers = 50;
constexpr int kTypes = 5;

Tulm::Base* fakeTarget(uintptr_t n) {
    return reinterpret_cast<Tulm::Base*>(n * 64);
}

void BM_EventDispatch(benchmark::State& state) {
    const bool targeted = state.range(0) != 0;
    Tulm::EventManager manager;
    uint64_t delivered = 0;
    for (int h = 0; h < kHandlers; ++h) {
        auto* handler = Tulm::EventManager::EventHandlerPool::acquire();
        handler->target = targeted ? fakeTarget(h % 10 + 1) : nullptr;
        handler->setCallable([&delivered](Tulm::Base*, Tulm::Event* e) { delivered += e->type; });
        manager.addHandler(handler, static_cast<uint32_t>(h % 7), handler->target,
                           static_cast<uint16_t>(100 + h % kTypes));
    }
    manager.dispatch();
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) {
            Tulm::Event* e = Tulm::EventManager::EventPool::acquire();
            e->type = static_cast<uint16_t>(100 + i % kTypes);
            e->target = targeted ? fakeTarget(i % 10 + 1) : nullptr;
            manager.post(e);
        }
        manager.dispatch();
    }
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_EventDispatch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FunctionListeners(benchmark::State& state) {
    std::vector<std::pair<int, std::function<void(int)>>> listeners;
    uint64_t delivered = 0;
    for (int h = 0; h < kHandlers; ++h) {
        listeners.emplace_back(100 + h % kTypes, [&delivered](int type) { delivered += type; });
    }
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) {
            const int type = 100 + i % kTypes;
            for (auto& [t, f] : listeners) {
                if (t == type) {
                    f(type);
                }
            }
        }
    }
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_FunctionListeners)->Unit(benchmark::kMicrosecond);

} // namespace
