// The views' overlays with 10,000 selected items, drawn for all four views into their draw lists on the no-op back
// end (boxes in their layer's colour, view names, the stage bands of the side views), each frame reset. The four
// cameras are the studio's first ones (perspective, top, front, right, 20 units out) over a 100 by 100 grid of
// items, so that most boxes lie outside every view, as with a large selection. The floor is the same picture drawn
// straight into the same draw list with no overlay logic: one colour push per view and the boxes each view shows
// (found before timing, by projecting every corner). `ratio` = overlays / floor; the target is 4 ms for the four
// views. Three cases: nothing changes between frames, every camera moves every frame, one item moves every frame.
#include "DocumentBenchSupport.h"

#include "studio/editing/ViewOverlays.h"
#include "studio/document/ColorRGBA8.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Screen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentBench;
using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;

namespace {

constexpr size_t Selected = 10000;

class BoxedItem : public BenchItem {
public:
    const std::type_info& typeInfo() const override { return typeid(BoxedItem); }
    TypeFactoryBase* typeFactory() const override;
    bool showsSelectionBox() const override { return true; }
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

const bool registeredBoxedItem = [] {
    TypeFactoryRegistry::instance().add(typeid(BoxedItem), &BoxedItemFactory::instance(), "BoxedItem");
    return true;
}();

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

enum class Change { None, Cameras, Item };

// The cameras the studio starts with (Initialization's manipulators), a square 45-degree frustum each.
mat4 cameraModel(int32_t view, double shift) {
    const double3 target(shift, 2.0, 0.0);
    const double3 eyes[4] = {double3(10.0, 14.142, 10.0), double3(0.0, 20.0, 0.0), double3(0.0, 1.0, 20.0),
                             double3(20.0, 1.0, 0.0)};
    const double3 up = view == 1 ? double3(0.0, 0.0, -1.0) : double3(0.0, 1.0, 0.0);
    return mat4::lookAt(eyes[view] + double3(shift, 0.0, 0.0), view == 0 ? double3(shift, 0.0, 0.0) : target, up);
}

// Whether any corner-to-corner edge of the box can reach into the view: false when all eight corners lie outside
// one clip plane.
bool showsIn(const mat4& clipFromWorld, const mat4& box) {
    unsigned all = 0x3F;
    for (int k = 0; k < 8; ++k) {
        const double3 p = box[3].xyz + (k & 1 ? 1.0 : -1.0) * box[0].xyz + (k & 2 ? 1.0 : -1.0) * box[1].xyz +
                          (k & 4 ? 1.0 : -1.0) * box[2].xyz;
        const double4 c = clipFromWorld * double4(p, 1.0);
        const unsigned code = unsigned(c.x < -c.w) | unsigned(c.x > c.w) << 1 | unsigned(c.y < -c.w) << 2 |
                              unsigned(c.y > c.w) << 3 | unsigned(c.z < -c.w) << 4 | unsigned(c.z > c.w) << 5;
        all &= code;
    }
    return all == 0;
}

void runOverlays(benchmark::State& state, Change change) {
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
        item->setPosition(double3(double(i % 100) - 50.0, 0.0, double(i / 100) - 50.0));
        layer->items.push_back(item);
        items.push_back(item);
    }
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
    auto placeCameras = [&](double shift) {
        for (int32_t v = 0; v < 4; ++v) {
            Tulm::Screen* view = views[size_t(v)];
            view->setViewport(0, 0, 640, 400);
            const double near = v == 0 ? 2.5 : 1.0;
            const double half = near * std::tan(22.5 * M_PI / 180.0);
            view->getCamera()->setCustomProjection(mat4::frustum(-half, half, -half, half, near, 10000.0), near,
                                                   10000.0);
            view->getCamera()->setModelMatrix(cameraModel(v, shift));
        }
    };
    const uint32_t color = toRGBA8(layer->color.x, layer->color.y, layer->color.z);
    // The boxes each view shows, for the floor, at both camera places the moving case alternates between.
    auto shownBoxes = [&](double shift) {
        placeCameras(shift);
        std::array<std::vector<mat4>, 4> shown;
        for (size_t v = 0; v < 4; ++v) {
            const Tulm::Camera& camera = *views[v]->getCamera();
            const mat4 clipFromWorld = camera.getProjection() * inverse(camera.getModelMatrix());
            for (Identifiable* object : items) {
                const auto* item = static_cast<BoxedItem*>(object);
                const Box local = item->contentBounds();
                mat4 unit;
                unit[0][0] = unit[1][1] = unit[2][2] = local.halfExtent.x;
                unit[3] = double4(local.center, 1.0);
                const mat4 box = item->getWorldTransform() * unit;
                if (showsIn(clipFromWorld, box)) {
                    shown[v].push_back(box);
                }
            }
        }
        return shown;
    };
    const std::array<std::vector<mat4>, 4> shownAt[2] = {shownBoxes(0.5), shownBoxes(0.0)};
    size_t boxesShown = 0;
    for (const std::vector<mat4>& boxes : shownAt[1]) {
        boxesShown += boxes.size();
    }

    auto drawOverlays = [&] {
        for (int32_t v = 0; v < 4; ++v) {
            ViewOverlayContext overlay;
            overlay.project = project;
            overlay.screen = views[size_t(v)];
            overlay.view = v;
            DrawListOverlaySink sink(*list, *views[size_t(v)]);
            RenderViewOverlays(overlay, sink);
            list->endFrame();
        }
    };
    auto drawFloor = [&](const std::array<std::vector<mat4>, 4>& shown) {
        for (size_t v = 0; v < 4; ++v) {
            list->setSpaceDomain(Tulm::DrawList::WORLD);
            list->attachScreen(views[v]);
            list->pushStyleInt(Tulm::DrawListStyle::SHAPE_FLAGS, Tulm::DrawListStyle::DRAW_OUTLINE);
            list->pushStyleFloat(Tulm::DrawListStyle::LINE_WIDTH, 0.5f);
            list->pushStyleColor(Tulm::DrawListStyle::LINE_COLOR, color);
            for (const mat4& box : shown[v]) {
                list->addOrientedBox(box);
            }
            list->popStyle(3);
            list->detachScreen();
            list->endFrame();
        }
    };
    // One frame each first: the font atlas and the buffers are made once, not per frame.
    drawOverlays();
    drawFloor(shownAt[1]);

    auto* moving = static_cast<BoxedItem*>(items[Selected / 2 + 50]);
    const double3 rest = moving->getPositionAccurate();
    double ours = 0.0, floor = 0.0;
    size_t frame = 0;
    for (auto _ : state) {
        ++frame;
        // The moving item stays inside the views it is seen in, so the floor's boxes stay those of the rest place.
        if (change == Change::Cameras) {
            placeCameras(frame % 2 ? 0.5 : 0.0);
        } else if (change == Change::Item) {
            moving->setPosition(rest + double3(frame % 2 ? 0.25 : 0.0, 0.0, 0.0));
        }
        auto start = std::chrono::steady_clock::now();
        drawOverlays();
        ours += seconds(start);

        start = std::chrono::steady_clock::now();
        drawFloor(shownAt[change == Change::Cameras && frame % 2 ? 0 : 1]);
        floor += seconds(start);
    }
    state.counters["ratio"] = ours / std::max(floor, 1e-12);
    state.counters["ms_ours"] = ours * 1e3 / double(state.iterations());
    state.counters["ms_floor"] = floor * 1e3 / double(state.iterations());
    state.counters["boxes_shown"] = double(boxesShown);

    moving->setPosition(rest);
    context->destroy(list);
    context->destroy(views[0]);
    project->selection().Clear();
    Project::dispose(project);
}

void BM_OverlaysFourViews(benchmark::State& state) {
    runOverlays(state, Change::None);
}

void BM_OverlaysFourViewsCamerasMoving(benchmark::State& state) {
    runOverlays(state, Change::Cameras);
}

void BM_OverlaysFourViewsItemMoving(benchmark::State& state) {
    runOverlays(state, Change::Item);
}

BENCHMARK(BM_OverlaysFourViews)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OverlaysFourViewsCamerasMoving)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OverlaysFourViewsItemMoving)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
