// Analytic picking and the gizmo's frame on the no-op back end. A feature mesh of 1,000 to 100,000 ground
// triangles picked at a point in its last triangle (a full scan), against the floor of projecting every vertex
// once through the same matrix; the rotate gizmo's ring meshes picked after a transform change (rebuild and test,
// about 6,000 triangles) and without one; and one gizmo update (mesh copy, placement, recolour, upload, renderable)
// against the floor of copying its vertex bytes. `ratio` = our time / floor time.
#include "Tulm/Core/Context.h"
#include "Tulm/Draw/FeatureMesh.h"
#include "Tulm/Draw/Gizmo.h"
#include "Tulm/Draw/GizmoMesh.h"
#include "Tulm/Draw/ShapeSet.h"
#include "Tulm/Draw/detail/GizmoState.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <benchmark/benchmark.h>
#include <filament/Camera.h>
#include <filament/Engine.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace filament::math;
using Clock = std::chrono::steady_clock;

struct Fixture {
    Fixture() : context(nullptr, 4) {
        Tulm::ContextFactory::install(context);
        screen = new Tulm::Screen(&context);
        screen->setViewport(0, 0, 1280, 800);
        screen->getCamera()->getCamera()->setProjection(60.0, 1.6, 0.5, 5000.0, filament::Camera::Fov::VERTICAL);
        screen->getCamera()->setModelMatrix(mat4::lookAt(double3{0, 400, 0}, double3{0, 0, 0}, double3{0, 0, -1}));
    }
    ~Fixture() { context.destroy(screen); }
    Tulm::Context context;
    Tulm::Screen* screen;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// n triangles in rows of 2 x 1 m cells on the ground around the origin.
Tulm::Impl::FeatureMesh groundTriangles(int n) {
    Tulm::Impl::FeatureMesh mesh;
    const int perRow = 200;
    for (int k = 0; k < n; ++k) {
        const double x = double(k / 2 % perRow) - perRow / 2, z = double(k / 2 / perRow) - 100;
        const uint32_t base = uint32_t(mesh.feature.vertices.size());
        if (k % 2 == 0) {
            mesh.feature.vertices.insert(mesh.feature.vertices.end(), {{x, 0, z}, {x + 1, 0, z}, {x, 0, z - 1}});
        } else {
            mesh.feature.vertices.insert(mesh.feature.vertices.end(),
                                         {{x + 1, 0, z}, {x + 1, 0, z - 1}, {x, 0, z - 1}});
        }
        mesh.feature.indices.insert(mesh.feature.indices.end(), {base, base + 1, base + 2});
    }
    return mesh;
}

void BM_FeaturePickFullScan(benchmark::State& state) {
    Fixture& f = fixture();
    const int n = int(state.range(0));
    const Tulm::Impl::FeatureMesh mesh = groundTriangles(n);
    // The centre of the last triangle.
    const size_t last = mesh.feature.indices.size() - 3;
    double3 c{0.0};
    for (int j = 0; j < 3; ++j) {
        c += mesh.feature.vertices[mesh.feature.indices[last + size_t(j)]] / 3.0;
    }
    Tulm::PickRecord record;
    record.aim(f.screen, 0.0, 0.0);
    const Tulm::PickRecord at = record.aimAt(c);
    Tulm::PickContext ctx;
    Tulm::PickVisitor::aim(ctx, f.screen, float(at.ray().x), float(at.ray().y));
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(mesh.pick(&ctx, nullptr, 0, n, nullptr));
    }
    const double ours = std::chrono::duration<double>(Clock::now() - start).count();
    // Floor: every vertex once through the window matrix.
    const mat4& m = ctx.ray().windowFromRelative;
    const double3 cam = ctx.ray().cameraPosition;
    const auto floorStart = Clock::now();
    for (int64_t i = 0; i < int64_t(state.iterations()); ++i) {
        double sum = 0;
        for (const double3& v : mesh.feature.vertices) {
            const double4 q = m * double4(v - cam, 1.0);
            sum += q.x / q.w + q.y / q.w;
        }
        benchmark::DoNotOptimize(sum);
    }
    const double floor = std::chrono::duration<double>(Clock::now() - floorStart).count();
    state.counters["ratio"] = ours / floor;
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_FeaturePickFullScan)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_GizmoRingPick(benchmark::State& state) {
    const bool moved = state.range(0) != 0;
    Tulm::ShapeSet set;
    Tulm::Impl::buildGizmoPickSet(Tulm::Gizmo::ROTATE, Tulm::Gizmo::Style{}, set);
    double angle = 0;
    for (auto _ : state) {
        if (moved) {
            angle += 0.01;
            for (size_t id = 0; id < set.size(); ++id) {
                set.setTransform(int(id), mat4::rotation(angle, double3{0, 1, 0}), 1.0);
            }
        }
        // Misses every ring: all triangles are tested.
        benchmark::DoNotOptimize(set.pick({0.05, 0.05, 5}, {0.05, 0.05, -5}, nullptr, -1));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GizmoRingPick)->Arg(0)->Arg(1);

void BM_GizmoFrame(benchmark::State& state) {
    Fixture& f = fixture();
    auto* target = new Tulm::Node(&f.context);
    Tulm::Gizmo* gizmo = Tulm::Gizmo::create(&f.context);
    gizmo->attach(target);
    gizmo->setMode(Tulm::Gizmo::Mode(state.range(0)));
    Tulm::SceneVisitor visitor(&f.context);
    int64_t frames = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        visitor.begin(f.screen);
        gizmo->accept(visitor, 0.0f);
        gizmo->update();
        // Let the engine take its commands, as a rendered frame would.
        if (++frames % 64 == 0) {
            f.context.getEngine()->flushAndWait();
        }
    }
    const double ours = std::chrono::duration<double>(Clock::now() - start).count();
    const auto& mesh = gizmo->getState().meshes[size_t(state.range(0))];
    const size_t bytes = mesh.vertices.size() * sizeof(Tulm::Gizmo::Mesh::Vertex) + mesh.indices.size() * 2;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    const auto floorStart = Clock::now();
    for (int64_t i = 0; i < int64_t(state.iterations()); ++i) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    const double floor = std::chrono::duration<double>(Clock::now() - floorStart).count();
    state.counters["ratio"] = ours / floor;
    state.counters["vertices"] = double(mesh.vertices.size());
    f.context.destroy(gizmo);
    f.context.destroy(target);
    f.context.getEngine()->flushAndWait();
}
BENCHMARK(BM_GizmoFrame)->Arg(Tulm::Gizmo::TRANSLATE)->Arg(Tulm::Gizmo::ROTATE);

} // namespace
