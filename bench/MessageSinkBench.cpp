// 100,000 log lines through the editor's sink (standard output and the message board) beside the engine's default
// sink, which only writes to standard output: the floor. Standard output goes to /dev/null while it runs.
#include "Tulm/Core/Logger.h"
#include "studio/windows/MessageBoard.h"
#include "studio/windows/ViewMessageBoardLogger.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kLines = 100000;

double secondsFor(void (*install)(Tulm::Studio::IntegrationUI::MessageBoard&),
                  Tulm::Studio::IntegrationUI::MessageBoard& board) {
    install(board);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i) {
        Tulm::Logger::info("TileTree::fetch() -> tile {} {} {} : {}", 12, i, 1365, "cached");
        // The main thread takes the posted lines in once per frame; a frame every thousand lines.
        if (i % 1000 == 999) {
            board.flushPending();
        }
    }
    board.flushPending();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MessageSink(benchmark::State& state) {
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    double sink = 0.0;
    double floor = 0.0;
    size_t boardBytes = 0;
    for (auto _ : state) {
        Tulm::Studio::IntegrationUI::MessageBoard board;
        sink += secondsFor(
            [](Tulm::Studio::IntegrationUI::MessageBoard& b) {
                Tulm::Logger::install(new Tulm::Studio::IntegrationUI::ViewMessageBoardLogger(&b, true, 2));
            },
            board);
        boardBytes = static_cast<size_t>(board.text.size());
        Tulm::Studio::IntegrationUI::MessageBoard unused;
        floor += secondsFor(
            [](Tulm::Studio::IntegrationUI::MessageBoard&) { Tulm::Logger::install(new Tulm::Logger()); }, unused);
    }
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(null);
    state.counters["sink_s"] = sink / static_cast<double>(state.iterations());
    state.counters["floor_s"] = floor / static_cast<double>(state.iterations());
    state.counters["ratio"] = floor > 0.0 ? sink / floor : 0.0;
    state.counters["board_bytes"] = static_cast<double>(boardBytes);
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_MessageSink)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
