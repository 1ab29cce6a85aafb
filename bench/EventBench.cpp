// Event dispatch per frame: 10,000 events of a few types across 50 handlers, with and without target filtering.
// Peer: a plain vector of std::function listeners walked per event (what a hand-rolled observer does), run in
// the same iteration over the same events: `ratio` is dispatch / listeners. Target: within 2.
#include "Tulm/Event/EventManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {

constexpr int kEvents = 10000;
constexpr int kHandlers = 50;
constexpr int kTypes = 5;

Tulm::Base* fakeTarget(uintptr_t n) {
    return reinterpret_cast<Tulm::Base*>(n * 64);
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The peer: each event walks every listener and calls those of its type (and target).
struct Listeners {
    struct Listener {
        int type;
        Tulm::Base* target;
        std::function<void(Tulm::Base*, int)> call;
    };
    std::vector<Listener> all;

    double pass(bool targeted) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kEvents; ++i) {
            const int type = 100 + i % kTypes;
            Tulm::Base* target = targeted ? fakeTarget(i % 10 + 1) : nullptr;
            for (Listener& l : all) {
                if (l.type == type && (target == nullptr || target == l.target)) {
                    l.call(l.target, type);
                }
            }
        }
        return seconds(start);
    }
};

void BM_EventDispatch(benchmark::State& state) {
    const bool targeted = state.range(0) != 0;
    Tulm::EventManager manager;
    Listeners listeners;
    uint64_t delivered = 0;
    uint64_t heard = 0;
    for (int h = 0; h < kHandlers; ++h) {
        auto* handler = Tulm::EventManager::EventHandlerPool::acquire();
        handler->target = targeted ? fakeTarget(h % 10 + 1) : nullptr;
        handler->setCallable([&delivered](Tulm::Base*, Tulm::Event* e) { delivered += e->type; });
        manager.addHandler(handler, static_cast<uint32_t>(h % 7), handler->target,
                           static_cast<uint16_t>(100 + h % kTypes));
        listeners.all.push_back(
            {100 + h % kTypes, handler->target, [&heard](Tulm::Base*, int type) { heard += uint64_t(type); }});
    }
    manager.dispatch();
    double ours = 0.0;
    double posting = 0.0;
    double peer = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kEvents; ++i) {
            Tulm::Event* e = Tulm::EventManager::EventPool::acquire();
            e->type = static_cast<uint16_t>(100 + i % kTypes);
            e->target = targeted ? fakeTarget(i % 10 + 1) : nullptr;
            manager.post(e);
        }
        posting += seconds(start);
        manager.dispatch();
        ours += seconds(start);
        peer += listeners.pass(targeted);
    }
    benchmark::DoNotOptimize(delivered);
    benchmark::DoNotOptimize(heard);
    state.counters["ratio"] = ours / peer;
    state.counters["us_peer"] = peer * 1e6 / double(state.iterations());
    // Taking and posting the events, apart from their dispatch.
    state.counters["us_post"] = posting * 1e6 / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_EventDispatch)->Arg(0)->Arg(1)->ArgName("targeted")->Unit(benchmark::kMicrosecond);

} // namespace
