// The idle floor of a desktop program: a bare SDL window blocked in SDL_WaitEvent, as a share of one core over a
// second. bench/studio-idle.sh runs it beside the studio, idle on the landing and in the editor, and gives the
// studio's share against it. Needs an X display (scripts/run-benchmarks.sh brings its own).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_BareWindowIdle(benchmark::State& state) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("idle", 0, 0, 640, 480, SDL_WINDOW_SHOWN);
    if (!window) {
        state.SkipWithError(SDL_GetError());
        SDL_Quit();
        return;
    }
    const double seconds = double(state.range(0)) / 1000.0;
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        const double cpuStart = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::duration<double>(seconds);
        SDL_Event event;
        while (std::chrono::steady_clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            SDL_WaitEventTimeout(&event, int(left.count()) + 1);
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        wall += elapsed;
        cpu += processSeconds() - cpuStart;
    }
    state.counters["core_percent"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
    SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_BareWindowIdle)->Arg(1000)->ArgNames({"ms"})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
