// The views' overlays with 10,000 selected items, drawn for all four views into their draw lists on the no-op back
// end (boxes in their layer's colour, view names, the stage bands of the side views), each frame reset. The floor
// is the same 40,000 boxes drawn straight into the same draw list, one colour push each, with no overlay logic:
// `ratio` = overlays / floor; the target is 2 ms for the four views.
#include "DocumentBenchSupport.h"

#include "studio/editing/ViewOverlays.h"
#include "studio/document/ColorRGBA8.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Scene/Screen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentBench;
using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;

namespace {

// Builds one project holding a single stage and layer of boxed items, selects them all, and times
// two ways of drawing them into one shared draw list. Setup runs outside the clocks and has to
// finish first: the items must be in the layer and selected before any view is drawn. The second
// way replays box matrices computed beforehand from the same items, so both ways cover the same
// set.
constexpr size_t Selected = 10000;

class BoxedItem : public BenchItem {
public:
    const std::type_info& typeInfo() const override { return typeid(BoxedItem); }
    TypeFactoryBase* typeFactory() const override;
    bool showsSelectionBox() const override { return true; }
    // A unit cube resting on y = 0: centre height 0.5 with half extent 0.5 spans y from 0 to 1.
    // Keep the three half extents equal, because the benchmark scales its precomputed boxes by the
    // x one alone.
    Box contentBounds() const override { return Box{double3(0.0, 0.5, 0.0), double3(0.5)}; }
};

class BoxedItemFactory final : public DocumentTypeFactory<BoxedItem, BoxedItemFactory> {
public:
    const char* typeName() const override { return "BoxedItem"; }
    Statable* create() const override { return new BoxedItem(); }
};

TypeFactoryBase* BoxedItem::typeFactory() const {
    return &BoxedItemFactory::instance();
}

// The bool exists only so that its initializer runs the registration during static initialization,
// ahead of the benchmark body that creates items.
const bool registeredBoxedItem = [] {
    TypeFactoryRegistry::instance().add(typeid(BoxedItem), &BoxedItemFactory::instance(), "BoxedItem");
    return true;
}();

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OverlaysFourViews(benchmark::State& state) {
    Tulm::Context* context = engineContext();
    auto* project = new Project();
    project->context = context;
    project->root = project->create<StageGroup>("root");
    auto* stage = project->create<Stage>("stage");
    stage->setGroup(project->root);
    project->root->members.push_back(stage);
    auto* layer = project->create<Layer>("layer");
    layer->stage = stage;
    layer->color = {0.2f, 0.6f, 0.9f};
    stage->layers.push_back(layer);
    std::vector<Identifiable*> items;
    for (size_t i = 0; i < Selected; ++i) {
        auto* item = project->create<BoxedItem>("");
        item->setLayer(layer);
        // Lays the items on a 100 by 100 grid one unit apart: item 250 lands at (50, 0, 2), the
        // last one at (99, 0, 99).
        item->setPosition(double3(double(i % 100), 0.0, double(i / 100)));
        layer->items.push_back(item);
        items.push_back(item);
    }
    // The items were pushed straight into the layer's vector, so the change is flagged by hand,
    // ahead of project->update().
    layer->pendingFlags |= Layer::ItemsChanged;
    project->selection().Update();
    project->update();
    project->selection().Assign(items);
    project->selection().setCurrentStage(stage);
    project->selection().setCurrentLayer(layer);
    project->selection().Update();

    std::array<Tulm::Screen*, 4> views{};
    views[0] = new Tulm::Screen(context);
    for (size_t i = 1; i < views.size(); ++i) {
        views[i] = views[0]->createShared();
    }
    Tulm::DrawList* list = Tulm::DrawList::create(context);
    for (Tulm::Screen* view : views) {
        view->setViewport(0, 0, 640, 400);
    }
    // The boxes the overlays draw, for the floor.
    std::vector<mat4> boxes;
    for (Identifiable* object : items) {
        const auto* item = static_cast<BoxedItem*>(object);
        const Box local = item->contentBounds();
        mat4 unit;
        // Scale on the diagonal and the centre in the last column map a cube of -1 to 1 onto the
        // local box: corner (1, 1, 1) goes to (0.5, 1, 0.5).
        unit[0][0] = unit[1][1] = unit[2][2] = local.halfExtent.x;
        unit[3] = double4(local.center, 1.0);
        boxes.push_back(item->getWorldTransform() * unit);
    }
    // Packed once out here, so the floor's clock covers the colour pushes but not the conversion.
    const uint32_t color = toRGBA8(layer->color.x, layer->color.y, layer->color.z);

    double ours = 0.0, floor = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int32_t v = 0; v < 4; ++v) {
            ViewOverlayContext overlay;
            overlay.project = project;
            overlay.screen = views[size_t(v)];
            overlay.view = v;
            DrawListOverlaySink sink(*list, *views[size_t(v)]);
            RenderViewOverlays(overlay, sink);
            // Ending the frame inside the clock charges its cost to this side just as the floor's
            // loop does.
            list->endFrame();
        }
        ours += seconds(start);

        start = std::chrono::steady_clock::now();
        for (int v = 0; v < 4; ++v) {
            list->setSpaceDomain(Tulm::DrawList::WORLD);
            list->pushStyleInt(Tulm::DrawListStyle::SHAPE_FLAGS, Tulm::DrawListStyle::DRAW_OUTLINE);
            list->pushStyleFloat(Tulm::DrawListStyle::LINE_WIDTH, 0.5f);
            for (const mat4& box : boxes) {
                list->pushStyleColor(Tulm::DrawListStyle::LINE_COLOR, color);
                list->addOrientedBox(box);
                // Takes off this box's colour only; the two styles pushed before the loop stay in
                // force until popStyle(2).
                list->popStyle(1);
            }
            list->popStyle(2);
            list->endFrame();
        }
        floor += seconds(start);
    }
    // Both sums cover the same iterations, so they divide directly; the tiny minimum avoids
    // dividing by zero.
    state.counters["ratio"] = ours / std::max(floor, 1e-12);
    state.counters["ms_ours"] = ours * 1e3 / double(state.iterations());
    state.counters["ms_floor"] = floor * 1e3 / double(state.iterations());

    context->destroy(list);
    context->destroy(views[0]);
    // Emptied while the selected items still exist, before the project is disposed of.
    project->selection().Clear();
    Project::dispose(project);
}

BENCHMARK(BM_OverlaysFourViews)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
