// The map's view footprint and cell visibility: one footprint and the test of 10,000 ground cells (a 100 x 100
// grid of 20-unit cells) for a camera 50 units up, 60 degrees down, as the tile tree asks them each frame. Floor:
// the plain frustum-box test of the same cells (Frustum::intersectsBox, no footprint and no pixel rule). Counters:
// microseconds a frame for each, their ratio, and how many cells each keeps.
#include "Tulm/Carto/TileFootprint.h"

#include "Tulm/Draw/Frustum.h"
#include "Tulm/Scene/CameraMatrices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;

struct View {
    Tulm::CameraMatrices matrices;
    mat4 clipFromWorld;
};

View slantedView() {
    const double s = std::sin(M_PI / 3), c = std::cos(M_PI / 3);
    const mat4 projection = mat4::perspective(60.0, 16.0 / 9.0, 0.5, 5000.0);
    mat4 rotation;
    rotation[0] = double4(1, 0, 0, 0);
    rotation[1] = double4(0, c, -s, 0);
    rotation[2] = double4(0, s, c, 0);
    mat4 viewport;
    viewport[0][0] = 960.0;
    viewport[1][1] = 540.0;
    viewport[3][0] = 960.0;
    viewport[3][1] = 540.0;
    View v;
    v.matrices.cameraPosition = double3(3, 50, 7);
    v.matrices.relativeFromClip = rotation * inverse(projection);
    v.matrices.windowFromRelative = viewport * projection * transpose(rotation);
    mat4 model = rotation;
    model[3] = double4(v.matrices.cameraPosition, 1);
    v.clipFromWorld = projection * inverse(model);
    return v;
}

std::vector<double3> cells() {
    std::vector<double3> centres;
    for (int i = 0; i < 100; ++i) {
        for (int j = 0; j < 100; ++j) {
            centres.emplace_back(-1000.0 + 20.0 * i + 10.0, 0.0, -1900.0 + 20.0 * j + 10.0);
        }
    }
    return centres;
}

void BM_FootprintVisibility(benchmark::State& state) {
    const View view = slantedView();
    const std::vector<double3> centres = cells();
    const double3 half(10, 0, 10);
    double ours = 0, floor = 0;
    int64_t kept = 0, floorKept = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        Tulm::TileFootprint footprint;
        footprint.compute(view.matrices);
        kept = 0;
        for (const double3& c : centres) {
            kept += footprint.isVisible(c, half);
        }
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        Tulm::Impl::Frustum frustum;
        frustum.setMatrix(view.clipFromWorld);
        floorKept = 0;
        for (const double3& c : centres) {
            floorKept += frustum.intersectsBox(c, half);
        }
        floor += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(kept);
        benchmark::DoNotOptimize(floorKept);
    }
    const double n = double(state.iterations());
    state.counters["footprint_us"] = ours / n * 1e6;
    state.counters["floor_us"] = floor / n * 1e6;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0.0;
    state.counters["cells_kept"] = double(kept);
    state.counters["floor_cells_kept"] = double(floorKept);
}
BENCHMARK(BM_FootprintVisibility)->Unit(benchmark::kMicrosecond);

} // namespace
