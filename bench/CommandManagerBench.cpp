// Push and flush of 100,000 commands through the command manager (queue, commit into the bounded history, redo,
// release back to the pool), against the floor of calling the same redo functions directly: each through its
// base, as the manager and any holder of commands of several kinds must (`ratio`). Called on the concrete type,
// the compiler folds that loop into 100,000 increments, which `ratio_inlined` gives beside it. A counting
// allocator shows that once the pool and the lists are warm the flush allocates nothing.
#include "studio/commands/CommandManager.h"
#include "studio/commands/CommandPool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

// The replaced operators pair malloc with free; GCC sees only the inlined halves of new and delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

size_t allocations = 0;

} // namespace

void* operator new(size_t size) {
    ++allocations;
    if (void* block = std::malloc(size ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace {

constexpr int kCommands = 100000;

// The cheapest real command: its redo changes one value of the "document".
class CountCommand : public Tulm::Studio::CommandBase {
public:
    explicit CountCommand(uint64_t* target) : target(target) {}
    bool redo() override {
        ++*target;
        return true;
    }
    bool undo() override {
        --*target;
        return true;
    }
    bool isMergeable() const override { return true; }

    uint64_t* target;
};

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// range(0): commands queued per flush (1 is one edit a frame).
void BM_PushAndFlush(benchmark::State& state) {
    const int perFlush = static_cast<int>(state.range(0));
    Tulm::Studio::CommandPool pool;
    pool.grow();
    Tulm::Studio::CommandManager manager(&pool, 32);
    uint64_t document = 0;

    // The floor: the same commands, made once, their redo called directly.
    std::vector<CountCommand> direct(kCommands, CountCommand(&document));
    std::vector<Tulm::Studio::CommandBase*> calls;
    for (CountCommand& command : direct) {
        calls.push_back(&command);
    }

    auto pass = [&] {
        for (int i = 0; i < kCommands; i += perFlush) {
            for (int k = 0; k < perFlush; ++k) {
                manager.execute<CountCommand>(&document);
            }
            manager.flush();
        }
    };
    pass(); // warms the pool and the lists
    double ours = 0.0;
    double floor = 0.0;
    double inlined = 0.0;
    size_t steadyAllocations = 0;
    for (auto _ : state) {
        const size_t before = allocations;
        auto start = std::chrono::steady_clock::now();
        pass();
        ours += seconds(start);
        steadyAllocations += allocations - before;

        start = std::chrono::steady_clock::now();
        for (Tulm::Studio::CommandBase* command : calls) {
            // Seen through an opaque member pointer, the call stays a call through the command's table.
            bool (Tulm::Studio::CommandBase::*redo)() = &Tulm::Studio::CommandBase::redo;
            benchmark::DoNotOptimize(redo);
            (command->*redo)();
        }
        benchmark::ClobberMemory();
        floor += seconds(start);

        start = std::chrono::steady_clock::now();
        for (CountCommand& command : direct) {
            benchmark::DoNotOptimize(&command);
            static_cast<Tulm::Studio::CommandBase&>(command).redo();
        }
        benchmark::ClobberMemory();
        inlined += seconds(start);
    }
    benchmark::DoNotOptimize(document);
    state.counters["ratio"] = ours / floor;
    state.counters["ratio_inlined"] = ours / inlined;
    state.counters["ms_ours"] = ours * 1e3 / double(state.iterations());
    state.counters["ms_floor"] = floor * 1e3 / double(state.iterations());
    state.counters["allocations"] = double(steadyAllocations) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kCommands);
    manager.clear();
}
BENCHMARK(BM_PushAndFlush)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
