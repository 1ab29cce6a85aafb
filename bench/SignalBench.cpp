// Signal emission: one frame's firing of N connected runnables (every-frame and interval ones), and the cost of
// connecting and firing a one-shot, which must allocate nothing once the pool is warm.
#include "Tulm/Core/Signal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_SignalEmit(benchmark::State& state) {
    Tulm::Signal signal;
    uint64_t fired = 0;
    for (int i = 0; i < state.range(0); ++i) {
        signal.connect(Tulm::Runnable::create([&fired] { ++fired; }, 0, i % 2 ? 0.0f : 0.05f));
    }
    std::vector<Tulm::Runnable*> scratch;
    scratch.reserve(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        signal.emit(scratch, 0.016f);
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SignalEmit)->Arg(5)->Arg(50)->Arg(1000);

void BM_SignalOneShot(benchmark::State& state) {
    Tulm::Signal signal;
    uint64_t fired = 0;
    std::vector<Tulm::Runnable*> scratch;
    scratch.reserve(16);
    for (auto _ : state) {
        signal.connect(Tulm::Runnable::create([&fired] { ++fired; }, Tulm::Runnable::ONCE));
        signal.emit(scratch, 0.016f);
    }
    benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_SignalOneShot);

} // namespace
