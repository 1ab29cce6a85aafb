// Writing and reading a state-machine project of 200 machines with 100 states each (two runnables a state, a
// chain of transitions with a time-based one back to the start), against nlohmann alone dumping and parsing the
// same document: the floor every state-machine document pays. The first write and read of a process run on a heap
// that the project's construction left in pieces and take about twice as long as later ones (glibc's malloc
// searching its bins): each runs once untimed first, and the timing takes several rounds.
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/FSMProjectFile.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace Tulm::VisualFSM;
using Clock = std::chrono::steady_clock;

constexpr int kMachines = 200;
constexpr int kStates = 100;

std::unique_ptr<FSMProject> makeProject() {
    auto project = std::make_unique<FSMProject>();
    project->flags.add("Door");
    for (int m = 0; m < kMachines; ++m) {
        FSM* fsm = project->createFSM("machine " + std::to_string(m), Uuid{}, -1);
        for (int s = 0; s < kStates; ++s) {
            int32_t id = 0;
            fsm->takeNextId(id);
            State* state = fsm->addState("state " + std::to_string(s), Uuid{}, id, nullptr);
            state->position = {float(s) * 64.5f, float(m) * 0.1f};
            Runnable& animation = state->runnables.append();
            animation.setMethod(Runnable::PlayAnimation);
            animation.setText("Appearance");
            Runnable& fade = state->runnables.append();
            fade.setMethod(Runnable::Fade);
            fade.parameters.amount = 0.5f;
        }
        fsm->initialState = fsm->states.front();
        for (int s = 0; s < kStates; ++s) {
            int32_t id = 0;
            fsm->takeNextId(id);
            const int32_t from = fsm->states[size_t(s)]->id;
            const int32_t to = fsm->states[size_t((s + 1) % kStates)]->id;
            Transition* t = fsm->addTransition(s + 1 == kStates ? "auto" : "on_tapped", Uuid{}, id,
                                               Link{from, 0, to, Link::kInputPin}, nullptr);
            t->isAuto = s + 1 == kStates;
        }
    }
    return project;
}

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_WriteProject(benchmark::State& state) {
    auto project = makeProject();
    double ours = 0.0;
    double floor = 0.0;
    size_t bytes = 0;
    {
        nlohmann::ordered_json warm;
        SaveFSMProject(*project, warm, 4);
        benchmark::DoNotOptimize(warm.dump());
    }
    for (auto _ : state) {
        auto start = Clock::now();
        nlohmann::ordered_json document;
        if (!SaveFSMProject(*project, document, 4)) {
            state.SkipWithError("the project did not write");
            break;
        }
        const std::string text = document.dump();
        ours += since(start);
        bytes = text.size();

        start = Clock::now();
        benchmark::DoNotOptimize(document.dump());
        floor += since(start);
    }
    state.counters["ratio"] = floor > 0.0 ? ours / floor : 0.0;
    state.counters["ms_ours"] = ours * 1e3 / double(state.iterations());
    state.counters["ms_floor"] = floor * 1e3 / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_ReadProject(benchmark::State& state) {
    nlohmann::ordered_json written;
    SaveFSMProject(*makeProject(), written, 4);
    const std::string text = written.dump();
    double ours = 0.0;
    double floor = 0.0;
    {
        std::unique_ptr<FSMProject> warm;
        LoadFSMProject(warm, nlohmann::json::parse(text, nullptr, false));
    }
    for (auto _ : state) {
        auto start = Clock::now();
        std::unique_ptr<FSMProject> slot;
        if (!LoadFSMProject(slot, nlohmann::json::parse(text, nullptr, false))) {
            state.SkipWithError("the project did not read");
            break;
        }
        ours += since(start);
        benchmark::DoNotOptimize(slot.get());
        slot.reset();

        start = Clock::now();
        benchmark::DoNotOptimize(nlohmann::json::parse(text, nullptr, false));
        floor += since(start);
    }
    state.counters["ratio"] = floor > 0.0 ? ours / floor : 0.0;
    state.counters["ms_ours"] = ours * 1e3 / double(state.iterations());
    state.counters["ms_floor"] = floor * 1e3 / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
