// The per-frame cost of liveness: testing stored pointers and updating weak references over many objects, as the
// project update and the selection do every frame. The target is well under a millisecond for 10^5 objects.
#include "studio/document/Appendix.h"
#include "studio/document/Reference.h"
#include "studio/document/ReferenceInfo.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace Tulm::Studio::IntegrationUI;

std::vector<std::unique_ptr<Appendix>> makeObjects(size_t count) {
    std::vector<std::unique_ptr<Appendix>> objects;
    objects.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        objects.push_back(std::make_unique<Appendix>());
    }
    return objects;
}

void BM_ReferenceInfoDispose(benchmark::State& state) {
    const auto objects = makeObjects(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        size_t live = 0;
        for (const auto& object : objects) {
            live += ReferenceInfo::dispose(object.get());
        }
        benchmark::DoNotOptimize(live);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReferenceInfoDispose)->Arg(1000)->Arg(100000);

void BM_ReferenceUpdate(benchmark::State& state) {
    const auto objects = makeObjects(static_cast<size_t>(state.range(0)));
    std::vector<Reference> references(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        references[i].set(objects[i].get());
        references[i].update();
    }
    for (auto _ : state) {
        // One object in a hundred changed since the last frame.
        for (size_t i = 0; i < objects.size(); i += 100) {
            objects[i]->touch();
        }
        size_t changed = 0;
        for (auto& reference : references) {
            changed += reference.update();
        }
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReferenceUpdate)->Arg(1000)->Arg(100000);

} // namespace
