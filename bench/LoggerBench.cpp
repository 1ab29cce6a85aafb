// Lines per second through the logger into a sink that only counts, with one and with many threads.
#include "Tulm/Core/Logger.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

class CountingSink : public Tulm::Logger {
public:
    void write(const char* line) override { count.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<uint64_t> count{0};
};

void BM_LoggerFormat(benchmark::State& state) {
    if (state.thread_index() == 0) {
        Tulm::Logger::install(new CountingSink());
    }
    for (auto _ : state) {
        Tulm::Logger::info("TileTree::fetch() -> tile {} {} {} : {}", 12, 2048, 1365, "cached");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoggerFormat)->Threads(1)->Threads(16);

} // namespace
