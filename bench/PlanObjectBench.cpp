// Plan objects of a large venue, 20,000 graph nodes, 40,000 graph edges and 5,000 filled shapes, on one top-down
// view: the picks of one pointer move (every node's and edge's vertex pick, every edge's segment pick and every
// shape's body pick, as the editor's pickers walk them at worst) and the drawing of every object through the
// plan renderer into a draw list on the no-op back end. Each is timed beside its floor in the same iteration:
// for the picks a bare loop that projects the same points and compares distances, for the drawing the same
// geometry handed to the draw list directly. `ratio` is ours / floor.
#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Plan/GraphEdge.h"
#include "Tulm/Plan/RendererImpl.h"
#include "Tulm/Plan/Shape.h"
#include "Tulm/Plan/ViewPass.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/Scene/PickContext.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using filament::math::double3;
using filament::math::double4;
using filament::math::float2;
using filament::math::float3;
using filament::math::float4;
using filament::math::mat4;

constexpr int kColumns = 200;
constexpr int kNodes = 20000; // 200 x 100, 2 units apart
constexpr int kShapes = 5000;

// Looking straight down from 500 units up, 2 pixels per unit, the venue's centre at pixel (400, 300).
Tulm::PickContext pickAt(double px, double py) {
    Tulm::PickContext pick;
    Tulm::PickRay& ray = pick.record.rayD;
    ray.cameraPosition = double3(200.0, 500.0, -100.0);
    mat4 m(0.0);
    m[0] = double4(2.0, 0.0, 0.0, 0.0);
    m[1] = double4(0.0, 0.0, 0.001, 0.0);
    m[2] = double4(0.0, -2.0, 0.0, 0.0);
    m[3] = double4(400.0, 300.0, 0.0, 1.0);
    ray.windowFromRelative = m;
    ray.relativeFromWindow = inverse(m);
    ray.projectionViewRotation = m;
    ray.x = px;
    ray.y = py;
    const double3 under((px - 400.0) / 2.0, 0.0, -(py - 300.0) / 2.0);
    ray.relativeNear = under - double3(0.0, 1.0, 0.0);
    ray.relativeFar = under - double3(0.0, 900.0, 0.0);
    ray.relativeDirection = double3(0.0, -1.0, 0.0);
    ray.pixelScale = 1.0;
    pick.record.syncFloat(true);
    return pick;
}

struct Venue {
    Venue() {
        nodes.reserve(kNodes);
        for (int i = 0; i < kNodes; ++i) {
            auto node = std::make_unique<Tulm::Plan::GraphNode>();
            node->point = double3(2.0 * (i % kColumns), 0.0, -2.0 * (i / kColumns));
            nodes.push_back(std::move(node));
        }
        for (int i = 0; i < kNodes; ++i) {
            const int right = i % kColumns + 1 < kColumns ? i + 1 : i - 1;
            const int down = i + kColumns < kNodes ? i + kColumns : i - kColumns;
            for (int other : {right, down}) {
                auto edge = std::make_unique<Tulm::Plan::GraphEdge>();
                edge->from = nodes[size_t(i)].get();
                edge->to = nodes[size_t(other)].get();
                edge->refresh();
                edges.push_back(std::move(edge));
            }
        }
        for (int i = 0; i < kShapes; ++i) {
            auto shape = std::make_unique<Tulm::Plan::Shape>();
            const double x = 4.0 * (i % 100), z = -4.0 * (i / 100);
            const double3 ring[4] = {{x + 0.5, 0, z - 0.5}, {x + 1.5, 0, z - 0.5}, {x + 1.5, 0, z - 1.5},
                                     {x + 0.5, 0, z - 1.5}};
            Tulm::Impl::Feature::appendSegment(shape->feature, Tulm::Impl::SegmentType::Ring, ring, 4);
            shape->refresh();
            shapes.push_back(std::move(shape));
        }
    }

    std::vector<std::unique_ptr<Tulm::Plan::GraphNode>> nodes;
    std::vector<std::unique_ptr<Tulm::Plan::GraphEdge>> edges;
    std::vector<std::unique_ptr<Tulm::Plan::Shape>> shapes;
};

Venue& venue() {
    static Venue v;
    return v;
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The floor of a pointer move: every point the picks look at, projected and compared, with no object calls.
int bareProjection(const Venue& v, const Tulm::PickContext& pick) {
    const Tulm::PickRayF& ray = pick.record.rayF;
    const double3 eye(ray.cameraPosition);
    const float r2 = 64.0f;
    int hits = 0;
    auto test = [&](const double3& p) {
        const float4 h = ray.windowFromRelative * float4(float3(p - eye), 1.0f);
        const float dx = h.x / h.w - ray.x, dy = h.y / h.w - ray.y;
        hits += dx * dx + dy * dy < r2;
    };
    for (const auto& n : v.nodes) {
        test(n->point);
    }
    for (const auto& e : v.edges) {
        test(e->from->point);
        test(e->to->point);
    }
    for (const auto& s : v.shapes) {
        for (const double3& p : s->feature.vertices) {
            test(p);
        }
    }
    return hits;
}

int pickAll(const Venue& v, const Tulm::PickContext& pick) {
    constexpr int all = Tulm::Plan::Object::ALL;
    int hits = 0;
    for (const auto& n : v.nodes) {
        hits += n->pickVertex(&pick, nullptr, 0, all, 8.0) >= 0;
    }
    for (const auto& e : v.edges) {
        hits += e->pickVertex(&pick, nullptr, 0, all, 8.0) >= 0;
        hits += e->pickSegment(&pick, nullptr, 0, all, 8.0) >= 0;
    }
    for (const auto& s : v.shapes) {
        hits += s->pick(&pick, nullptr, 0, all, 8.0) >= 0;
    }
    return hits;
}

void PointerMovePicks(benchmark::State& st) {
    const Venue& v = venue();
    double ours = 0.0, floor = 0.0;
    int step = 0;
    for (auto _ : st) {
        const Tulm::PickContext pick = pickAt(100.0 + step % 600, 150.0 + step % 300);
        ++step;
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(pickAll(v, pick));
        ours += seconds(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bareProjection(v, pick));
        floor += seconds(start);
    }
    st.counters["ratio"] = ours / floor;
    st.counters["ms_ours"] = ours * 1e3 / double(st.iterations());
    st.counters["ms_floor"] = floor * 1e3 / double(st.iterations());
}
BENCHMARK(PointerMovePicks)->Unit(benchmark::kMillisecond);

struct Drawing {
    Drawing() : context(nullptr, 4) {
        Tulm::ContextFactory::install(context);
        list = Tulm::DrawList::create(&context);
        Tulm::Plan::ViewPass pass;
        pass.drawList = list;
        pass.frustum.setMatrix(mat4());
        renderer.begin(pass);
        renderer.ray = pickAt(400.0, 300.0).record.rayD;
    }
    ~Drawing() { context.destroy(list); }

    Tulm::Context context;
    Tulm::DrawList* list = nullptr;
    Tulm::Plan::RendererImpl renderer{nullptr};
};

void DrawEveryObject(benchmark::State& st) {
    Venue& v = venue();
    Drawing d;
    Tulm::DrawList& list = *d.list;
    Tulm::Plan::Renderer::Options shapeOptions;
    shapeOptions.fill = true;
    shapeOptions.fillAlpha = 0.1f;
    Tulm::Plan::Renderer::Options edgeOptions;
    edgeOptions.points = true;
    edgeOptions.arrow = 2;
    const Tulm::Plan::Renderer::Options nodeOptions;
    auto drawOurs = [&] {
        for (const auto& s : v.shapes) {
            d.renderer.drawShape(*s, shapeOptions);
        }
        for (const auto& e : v.edges) {
            d.renderer.drawEdge(*e, edgeOptions);
        }
        for (const auto& n : v.nodes) {
            d.renderer.drawNode(*n, nodeOptions);
        }
    };
    auto drawFloor = [&] {
        for (const auto& s : v.shapes) {
            const Tulm::Impl::Feature& f = s->feature;
            list.addTriangles(f.vertices.data(), f.vertices.size(), f.indices.data(), f.indices.size());
            list.addPolyline(f.vertices.data(), f.vertices.size(), true);
        }
        for (const auto& e : v.edges) {
            const double3 ends[2] = {e->from->point, e->to->point};
            list.addLines(ends, 2, nullptr, 0);
        }
        for (const auto& n : v.nodes) {
            list.addPoints(&n->point, 1);
        }
    };
    auto frame = [&](auto draw) {
        list.endFrame();
        list.pushStyles(d.renderer.style);
        const auto start = std::chrono::steady_clock::now();
        draw();
        return seconds(start);
    };
    // One untimed frame first, as the editor's list has grown in earlier frames: otherwise the first timed frame,
    // ours, alone pays for growing the list's buffers into fresh pages.
    frame(drawOurs);
    frame(drawFloor);
    double ours = 0.0, floor = 0.0;
    for (auto _ : st) {
        ours += frame(drawOurs);
        floor += frame(drawFloor);
    }
    st.counters["ratio"] = ours / floor;
    st.counters["ms_ours"] = ours * 1e3 / double(st.iterations());
    st.counters["ms_floor"] = floor * 1e3 / double(st.iterations());
}
BENCHMARK(DrawEveryObject)->Unit(benchmark::kMillisecond);

} // namespace
