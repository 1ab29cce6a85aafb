// The editor's plan delegator once a frame over a large venue shown in two top-down views: 20,000 graph nodes,
// 40,000 graph edges and 5,000 filled shapes in one stage. `process` gathers every object (elevation, refresh,
// the frustum test of both views, the view records) with no gesture under way. Its floor is a bare loop over the
// same items with the same refresh and frustum tests and no records, timed in the same iteration: `ratio` is
// process / floor. The target is 4 ms a frame.
#include "DocumentBenchSupport.h"

#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Selection.h"
#include "studio/plan/PlanInstall.h"

#include "Tulm/Plan/Delegator.h"
#include "Tulm/Plan/Plan.h"
#include "Tulm/Plan/StateHandler.h"
#include "Tulm/Plan/ViewPass.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Screen.h"

#include <benchmark/benchmark.h>
#include <filament/Camera.h>

#include <chrono>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentBench;
using filament::math::double3;
using filament::math::mat4;

namespace {

constexpr int kColumns = 200;
constexpr int kNodes = 20000;
constexpr int kShapes = 5000;

// Looking straight down at (x, z) from 500 units up, `half` units to either side.
void lookDown(Tulm::Screen* view, double x, double z, double half) {
    view->setViewport(0, 0, 1200, 800);
    mat4 model;
    model[0] = {1.0, 0.0, 0.0, 0.0};
    model[1] = {0.0, 0.0, -1.0, 0.0};
    model[2] = {0.0, 1.0, 0.0, 0.0};
    model[3] = {x, 500.0, z, 1.0};
    view->getCamera()->setModelMatrix(model);
    view->getCamera()->getCamera()->setProjection(filament::Camera::Projection::ORTHO, -half, half, -half / 1.5,
                                                  half / 1.5, 0.5, 2000.0);
}

struct Venue {
    Venue() {
        project = makeCurrentProject();
        stage = project->create<Stage>("floor");
        stage->setGroup(project->root);
        project->root->members.push_back(stage);
        project->stages.push_back(stage);
        Layer* shapes = addLayer(LayerType::Shape);
        Layer* routes = addLayer(LayerType::Route);
        for (int i = 0; i < kShapes; ++i) {
            auto* item = project->create<GeometryItem>("");
            place(item, shapes);
            const double x = 4.0 * (i % 100), z = -4.0 * (i / 100);
            const double3 ring[4] = {{x + 0.5, 0, z - 0.5}, {x + 1.5, 0, z - 0.5}, {x + 1.5, 0, z - 1.5},
                                     {x + 0.5, 0, z - 1.5}};
            Tulm::Impl::Feature::appendSegment(item->shape()->feature, Tulm::Impl::SegmentType::Ring, ring, 4);
            item->shape()->flags |= Tulm::Plan::Object::CHANGED;
        }
        std::vector<GraphNodeItem*> nodes;
        for (int i = 0; i < kNodes; ++i) {
            auto* node = project->create<GraphNodeItem>("");
            place(node, routes);
            node->planNode()->point = double3(2.0 * (i % kColumns), 0.0, -2.0 * (i / kColumns));
            nodes.push_back(node);
        }
        for (int i = 0; i < kNodes; ++i) {
            const int right = i % kColumns + 1 < kColumns ? i + 1 : i - 1;
            const int down = i + kColumns < kNodes ? i + kColumns : i - kColumns;
            for (int other : {right, down}) {
                auto* edge = project->create<GraphEdgeItem>("");
                place(edge, routes);
                edge->from = nodes[size_t(i)];
                edge->to = nodes[size_t(other)];
                edge->planEdge()->from = nodes[size_t(i)]->planNode();
                edge->planEdge()->to = nodes[size_t(other)]->planNode();
            }
        }
        project->selection().Update();
        project->update();
        project->selection().setCurrentStage(stage);
        project->selection().setCurrentLayer(shapes);

        views[0] = new Tulm::Screen(engineContext());
        views[1] = views[0]->createShared();
        lookDown(views[0], 200.0, -100.0, 220.0); // all of it
        lookDown(views[1], 100.0, -50.0, 60.0);   // a corner
        plan = Tulm::Plan::Plan::create(engineContext());
        AttachPlanDelegator(*plan);
        AttachPlanRenderer(*plan);
        AttachPlanStateHandler(*plan);
        plan->attachView(views[0]);
        plan->attachView(views[1]);
        project->plan = plan;
        Tulm::Studio::GlobalContext::Instance()->plan = plan;
    }
    Layer* addLayer(int32_t type) {
        auto* layer = project->create<Layer>("layer");
        layer->setLayerType(type);
        layer->stage = stage;
        stage->layers.push_back(layer);
        return layer;
    }
    static void place(Item* item, Layer* layer) {
        item->setLayer(layer);
        layer->items.push_back(item);
    }
    // The floor: the same objects, refreshed and tested against both frusta, and nothing kept.
    size_t bareLoop(const std::vector<Tulm::Plan::ViewPass>& passes) const {
        size_t seen = 0;
        for (const Layer* layer : stage->layers) {
            for (Item* item : layer->items) {
                Tulm::Plan::Object* object = item->getPlanObject();
                object->setElevation(0.0);
                object->refresh();
                for (const Tulm::Plan::ViewPass& pass : passes) {
                    seen += object->isVisible(pass.frustum);
                }
            }
        }
        return seen;
    }

    Project* project = nullptr;
    Stage* stage = nullptr;
    Tulm::Screen* views[2] = {};
    Tulm::Plan::Plan* plan = nullptr;
};

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ProcessPerFrame(benchmark::State& st) {
    static Venue venue;
    Tulm::Plan::Plan& plan = *venue.plan;
    const std::vector<Tulm::Plan::ViewPass> passes = plan.collectViewPasses();
    plan.delegator->prepare();
    plan.delegator->process(passes); // the first frame refreshes every shape once
    double ours = 0.0, floor = 0.0;
    for (auto _ : st) {
        auto start = std::chrono::steady_clock::now();
        plan.delegator->prepare();
        plan.stateHandler->update();
        plan.delegator->process(passes);
        ours += seconds(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(venue.bareLoop(passes));
        floor += seconds(start);
    }
    st.counters["ratio"] = ours / floor;
    st.counters["ms_ours"] = ours * 1e3 / double(st.iterations());
    st.counters["ms_floor"] = floor * 1e3 / double(st.iterations());
    st.counters["shown_view0"] = double(plan.viewRecord(venue.views[0])->objects.size());
    st.counters["shown_view1"] = double(plan.viewRecord(venue.views[1])->objects.size());
}
BENCHMARK(ProcessPerFrame)->Unit(benchmark::kMillisecond);

} // namespace
