// The stamp tool at its worst: "Stairs (Criss-cross)" (52 lines, 113 points) laid out over 32 x 32 cells, 1,024
// copies. Per frame while the pointer moves, the preview lays the copies out and outlines them in the draw list;
// its floor, timed in the same iteration, hands the same lines to the draw list already laid out. On the click of
// a template with conjunction the copies are united: ours through ShapeOps::Union, beside GEOS's unary union of
// the same copies built directly with its C API (what geosop's unaryUnion runs). `ratio` is ours / peer. The first
// union of a process runs on a fresh heap and takes about four times as long as later ones (glibc's malloc
// searching and consolidating its bins), whichever of the two runs it: both run once untimed before the timing,
// and they take turns at going first.
#include "studio/plan/ShapeTemplates.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/Shape/FeatureFill.h"
#include "Tulm/Shape/ShapeOps.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <chrono>
#include <vector>

namespace {

using filament::math::double3;
using Tulm::Impl::Feature;
using S = Tulm::DrawListStyle;

constexpr int kCells = 32;

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const Feature& crissCross() {
    const auto& list = Tulm::Studio::IntegrationUI::ShapeTemplates::instance().list();
    return list.back().feature; // "Stairs (Criss-cross)"
}

// The three clicked corners that hold 32 by 32 copies.
struct Corners {
    double3 a{0.0}, b{0.0}, c{0.0};
};
Corners corners() {
    const auto box = Tulm::Studio::IntegrationUI::ShapeTemplate::computeBounds(crissCross());
    const double w = box.max.x - box.min.x, d = box.max.z - box.min.z;
    // A hair over the whole cells, so that rounding keeps the last row and column.
    return {double3(0.0), double3(kCells * w + 1e-6, 0.0, 0.0), double3(kCells * w + 1e-6, 0.0, -(kCells * d + 1e-6))};
}

std::vector<Feature> layOut() {
    std::vector<Feature> copies;
    Tulm::Impl::FeatureFillOptions<double> options;
    options.output = &copies;
    const Corners k = corners();
    Tulm::Impl::computeFeatureFill(crissCross(), k.a, k.b, k.c, &options);
    return copies;
}

struct Frame {
    Frame() : context(nullptr, 4) {
        Tulm::ContextFactory::install(context);
        list = Tulm::DrawList::create(&context);
    }
    ~Frame() { context.destroy(list); }
    Tulm::Context context;
    Tulm::DrawList* list = nullptr;
};

void StampPreviewFrame(benchmark::State& st) {
    Frame f;
    Tulm::DrawList& list = *f.list;
    Tulm::Impl::FeatureFillOptions<double> options;
    std::vector<Feature> copies;
    options.output = &copies;
    const Corners k = corners();
    const std::vector<Feature> laidOut = layOut();
    if (laidOut.size() != size_t(kCells * kCells)) {
        st.SkipWithError("the template does not fill 32 x 32 cells");
        return;
    }
    double ours = 0.0, floor = 0.0;
    for (auto _ : st) {
        list.endFrame();
        auto start = std::chrono::steady_clock::now();
        {
            // What the overlay does each frame of the stamp tool.
            Tulm::Impl::computeFeatureFill(crissCross(), k.a, k.b, k.c, &options);
            Tulm::DrawList::Scope scope = list.scope();
            scope.styles += list.pushStyleInt(S::SHAPE_FLAGS, S::DRAW_OUTLINE);
            for (const Feature& copy : copies) {
                list.addShape(copy);
            }
        }
        ours += seconds(start);
        list.endFrame();
        start = std::chrono::steady_clock::now();
        for (const Feature& copy : laidOut) {
            for (const Feature::Segment& s : copy.segments) {
                list.addPolyline(copy.vertices.data() + s.offset, size_t(s.count), false);
            }
        }
        floor += seconds(start);
    }
    st.counters["copies"] = double(copies.size());
    st.counters["ratio"] = ours / floor;
    st.counters["ms_ours"] = ours * 1e3 / double(st.iterations());
    st.counters["ms_floor"] = floor * 1e3 / double(st.iterations());
}
BENCHMARK(StampPreviewFrame)->Unit(benchmark::kMillisecond);

// GEOS's own unary union of the copies' lines, in the plan plane (x, -z).
size_t geosUnion(GEOSContextHandle_t handle, const std::vector<Feature>& copies) {
    std::vector<GEOSGeometry*> lines;
    for (const Feature& copy : copies) {
        for (const Feature::Segment& s : copy.segments) {
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(handle, unsigned(s.count), 2);
            for (int32_t i = 0; i < s.count; ++i) {
                const double3& v = copy.vertices[size_t(s.offset + i)];
                GEOSCoordSeq_setXY_r(handle, seq, unsigned(i), v.x, -v.z);
            }
            lines.push_back(GEOSGeom_createLineString_r(handle, seq));
        }
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(handle, GEOS_MULTILINESTRING, lines.data(), unsigned(lines.size()));
    GEOSGeometry* united = GEOSUnaryUnion_r(handle, all);
    const size_t parts = united ? size_t(GEOSGetNumGeometries_r(handle, united)) : 0;
    GEOSGeom_destroy_r(handle, united);
    GEOSGeom_destroy_r(handle, all);
    return parts;
}

size_t ourUnion(const std::vector<Feature>& copies) {
    Tulm::ShapeOps::ShapeOperation op;
    op.plane = 0;
    for (const Feature& copy : copies) {
        op.inputs.push_back(&copy);
    }
    Tulm::ShapeOps::Union(op);
    return op.outputs.empty() ? 0 : op.outputs[0].segments.size();
}

void StampUnionOnClick(benchmark::State& st) {
    const std::vector<Feature> copies = layOut();
    GEOSContextHandle_t handle = GEOS_init_r();
    double ours = 0.0, peer = 0.0;
    size_t rings = ourUnion(copies), parts = geosUnion(handle, copies);
    bool oursFirst = true;
    for (auto _ : st) {
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = std::chrono::steady_clock::now();
            if ((turn == 0) == oursFirst) {
                rings = ourUnion(copies);
                ours += seconds(start);
            } else {
                parts = geosUnion(handle, copies);
                peer += seconds(start);
            }
        }
        oursFirst = !oursFirst;
    }
    GEOS_finish_r(handle);
    st.counters["lines_ours"] = double(rings);
    st.counters["lines_geos"] = double(parts);
    st.counters["ratio"] = ours / peer;
    st.counters["ms_ours"] = ours * 1e3 / double(st.iterations());
    st.counters["ms_geos"] = peer * 1e3 / double(st.iterations());
}
BENCHMARK(StampUnionOnClick)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
