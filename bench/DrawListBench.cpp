// A draw list's work per frame on the no-op back end: 100,000 lines (segments and one polyline), plain and with a
// model transform and a perspective clip volume, 10,000 shapes and 10,000 labels of the built-in font, each frame
// reset and encoded; then the same lines built into the renderable and consumed by the engine. The floor is a memcpy of the bytes the frame
// writes (vertices and indices) in the same program: `ratio` = draw-list time / memcpy time.
#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/Shape/Feature.h"

#include <benchmark/benchmark.h>
#include <filament/Engine.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using filament::math::double3;
using filament::math::mat4;
using Clock = std::chrono::steady_clock;
using Tulm::DrawList;

struct Fixture {
    Fixture() : context(nullptr, 4) {
        Tulm::ContextFactory::install(context);
        list = DrawList::create(&context);
    }
    ~Fixture() { context.destroy(list); }

    // Bytes written into every buffer of every batch this frame.
    size_t frameBytes() const {
        size_t bytes = 0;
        for (int b = 0; b < DrawList::BATCH_COUNT; ++b) {
            for (int k = 0; k < DrawList::BUFFER_COUNT; ++k) {
                const DrawList::Buffer& buffer = list->batchBuffer(b, k);
                bytes += buffer.vertices.count * buffer.vertexSize + buffer.indices.count * 4;
            }
        }
        return bytes;
    }

    Tulm::Context context;
    DrawList* list = nullptr;
};

// 2n points of n short segments scattered over a 200 m square around the origin, at ground level.
std::vector<double3> segmentPoints(size_t n) {
    std::vector<double3> p(2 * n);
    for (size_t k = 0; k < n; ++k) {
        const double x = double(k % 1000) * 0.2 - 100.0, z = double(k / 1000) * 2.0 - 100.0;
        p[2 * k] = {x, 0.0, z};
        p[2 * k + 1] = {x + 0.15, 0.0, z + 0.3};
    }
    return p;
}

// A camera 150 m up and back, looking at the square, which it sees almost whole: the clip cuts the edges only.
// The model transform turns and shrinks the lines a little, as a node's transform would.
void pushView(DrawList* list) {
    const mat4 view = mat4::lookAt(double3(0, 150, 150), double3(0, 0, 0), double3(0, 1, 0));
    list->pushClip(mat4::perspective(60.0, 16.0 / 9.0, 0.5, 1000.0) * inverse(view));
    list->pushTransform(mat4::rotation(0.1, double3(0, 1, 0)) * mat4::scaling(0.9), false);
}

double memcpySeconds(int64_t iterations, size_t bytes) {
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    const auto start = Clock::now();
    for (int64_t i = 0; i < iterations; ++i) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename Frame> void run(benchmark::State& state, Fixture& f, Frame&& frame) {
    frame(); // arrays grown once
    const auto start = Clock::now();
    for (auto _ : state) {
        frame();
    }
    const double ours = std::chrono::duration<double>(Clock::now() - start).count();
    const size_t bytes = f.frameBytes();
    const double floor = memcpySeconds(int64_t(state.iterations()), bytes);
    state.counters["ratio"] = ours / floor;
    state.counters["MiB"] = double(bytes) / (1024.0 * 1024.0);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void Lines(benchmark::State& state) {
    Fixture f;
    const bool transformed = state.range(0) != 0;
    const std::vector<double3> p = segmentPoints(100000);
    run(state, f, [&] {
        f.list->endFrame();
        if (transformed) {
            pushView(f.list);
        }
        f.list->addLines(p.data(), p.size(), nullptr, 0);
    });
}
BENCHMARK(Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Polyline(benchmark::State& state) {
    Fixture f;
    const bool transformed = state.range(0) != 0;
    std::vector<double3> p(100001);
    for (size_t k = 0; k < p.size(); ++k) {
        const double a = double(k) * 0.002;
        p[k] = {std::cos(a) * (20.0 + a), 0.0, std::sin(a) * (20.0 + a)};
    }
    run(state, f, [&] {
        f.list->endFrame();
        if (transformed) {
            pushView(f.list);
        }
        f.list->addPolyline(p.data(), p.size(), false);
    });
}
BENCHMARK(Polyline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Shapes(benchmark::State& state) {
    Fixture f;
    const bool transformed = state.range(0) != 0;
    // 10,000 filled octagons with outlines and corner points.
    std::vector<Tulm::Impl::Feature> shapes(10000);
    for (size_t k = 0; k < shapes.size(); ++k) {
        Tulm::Impl::Feature& s = shapes[k];
        const double cx = double(k % 100) * 2.0 - 100.0, cz = double(k / 100) * 2.0 - 100.0;
        double3 ring[8];
        for (int i = 0; i < 8; ++i) {
            ring[i] = {cx + 0.8 * std::cos(i * M_PI / 4), 0.0, cz + 0.8 * std::sin(i * M_PI / 4)};
        }
        Tulm::Impl::Feature::appendSegment(s, Tulm::Impl::SegmentType::Ring, ring, 8);
        s.featureType = Tulm::Impl::FeatureType::Polygons;
        for (uint32_t i = 1; i + 1 < 8; ++i) {
            s.indices.insert(s.indices.end(), {0, i, i + 1});
        }
    }
    run(state, f, [&] {
        f.list->endFrame();
        if (transformed) {
            pushView(f.list);
        }
        f.list->pushStyleInt(12, 7);
        for (const Tulm::Impl::Feature& s : shapes) {
            f.list->addShape(s);
        }
    });
}
BENCHMARK(Shapes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 10,000 short labels (Latin and Hangul) at points of the square, anchored in world space; with the argument set,
// through a model transform as a node's labels are.
void Labels(benchmark::State& state) {
    Fixture f;
    const bool transformed = state.range(0) != 0;
    std::vector<std::string> labels;
    std::vector<double3> anchors;
    for (int i = 0; i < 10000; ++i) {
        labels.push_back((i % 3 == 0 ? "Gate " : i % 3 == 1 ? "\xEC\xB6\x9C\xEA\xB5\xAC " : "Exit ") +
                         std::to_string(i));
        anchors.push_back({double(i % 100) * 2.0 - 100.0, 1.5, double(i / 100) * 2.0 - 100.0});
    }
    run(state, f, [&] {
        f.list->endFrame();
        f.list->setTextMode(DrawList::WORLD);
        if (transformed) {
            pushView(f.list);
        }
        for (size_t i = 0; i < labels.size(); ++i) {
            f.list->addText(labels[i].data(), labels[i].size(), anchors[i]);
        }
    });
}
BENCHMARK(Labels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Encoding, building and the engine taking the frame's commands (it must, or its command buffer overflows).
void LinesFrame(benchmark::State& state) {
    Fixture f;
    const std::vector<double3> p = segmentPoints(100000);
    filament::Engine& engine = *f.context.getEngine();
    run(state, f, [&] {
        f.list->endFrame();
        f.list->addLines(p.data(), p.size(), nullptr, 0);
        f.list->update();
        engine.flushAndWait();
    });
}
BENCHMARK(LinesFrame)->Unit(benchmark::kMillisecond);

} // namespace
