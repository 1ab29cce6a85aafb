#pragma once

// What the import benchmarks share: each iteration runs our load and then the peer's, times both, and lets the
// engine consume what they queued outside the timing. The counter is our time over the peer's.
#include <benchmark/benchmark.h>
#include <filament/Engine.h>

#include <chrono>

// Reports our load as the iteration time and returns the ratio (0 when the peer took no time); stops with an
// error when either load fails.
template <typename Ours, typename Peer>
double loadAgainstPeer(benchmark::State& state, filament::Engine* engine, Ours&& ours, Peer&& peer) {
    using Clock = std::chrono::steady_clock;
    double mine = 0.0, theirs = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool a = ours();
        const auto t1 = Clock::now();
        const bool b = peer();
        const auto t2 = Clock::now();
        if (!a || !b) {
            state.SkipWithError("a load failed");
            break;
        }
        engine->flushAndWait();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        mine += s;
        theirs += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(s);
    }
    return theirs > 0.0 ? mine / theirs : 0.0;
}
