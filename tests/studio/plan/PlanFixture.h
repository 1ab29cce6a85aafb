#pragma once

// A project with one stage of shape, symbol and route layers, shown by a plan node with the editor's parts in two
// top-down views (20 pixels per unit, the origin at pixel (400, 300), -z up the window), and helpers that deliver
// events as the pick handler does and run the plan's frames.
#include "studio/core/GlobalContext.h"
#include "studio/core/Preference.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"
#include "studio/editing/GeometryFixture.h"
#include "studio/plan/PlanDelegator.h"
#include "studio/plan/PlanInstall.h"

#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/KeyCodes.h"
#include "Tulm/Plan/Plan.h"
#include "Tulm/Plan/TopDownViews.h"
#include "Tulm/Scene/PickEvent.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace PlanTests {

using namespace GeometryTests;
using Tulm::PickEvent;
using Tulm::Plan::Object;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::IntegrationUI::PlanDelegator;

// To a millionth, so that points computed two ways compare equal.
inline double3 rounded(const double3& p) {
    return double3(std::round(p.x * 1e6) / 1e6, std::round(p.y * 1e6) / 1e6, std::round(p.z * 1e6) / 1e6) +
           double3(0.0); // no negative zero
}

// The editor's delegator, which keeps a copy of its channels as they stand at the end of each frame's process and
// draw, before its finish resets them.
struct ObservedDelegator : PlanDelegator {
    using PlanDelegator::PlanDelegator;
    void finish() override {
        seenHover = hover;
        seenDrag = drag;
        seenFocus = focus;
        PlanDelegator::finish();
    }
    Channel seenHover{0};
    Channel seenDrag{0};
    Channel seenFocus{0};
};

class PlanFixture : public GeometryFixture {
protected:
    PlanFixture() : views(sharedContext()) {
        global = GlobalContext::Instance();
        if (!global->preference) {
            global->preference = std::make_unique<Tulm::Studio::Preference>();
        }
        global->preference->layerVisible.fill(true);
        global->flags.clear();
        global->SetProject(project);
        global->interactionMode = 0;
        symbols = addLayer(stage, LayerType::Symbol, "symbols");
        routes = addLayer(stage, LayerType::Route, "routes");
        plan = Tulm::Plan::Plan::create(sharedContext());
        delegator = std::make_unique<ObservedDelegator>(plan).release();
        plan->setDelegator(delegator);
        Tulm::Studio::IntegrationUI::AttachPlanRenderer(*plan);
        Tulm::Studio::IntegrationUI::AttachPlanStateHandler(*plan);
        plan->attachView(views.views[0]);
        plan->attachView(views.views[1]);
        project->plan = plan;
        global->plan = plan;
        sharedContext()->setCurrentWindowSlots(nullptr, nullptr, nullptr, &input, nullptr);
        frame();
        project->selection().setCurrentStage(stage);
        project->selection().setCurrentLayer(layer);
    }
    ~PlanFixture() override {
        sharedContext()->setCurrentWindowSlots(nullptr, nullptr, nullptr, nullptr, nullptr);
        project->plan = nullptr;
        global->plan = nullptr;
        global->SetProject(nullptr);
        global->interactionMode = 0;
        global->flags.clear();
        sharedContext()->destroy(plan);
    }

    // One event at a window pixel, as the pick handler delivers it: the plan's pick, then (when the plan took it,
    // or for the later events of a press it took) its hook. Answers whether the plan took it.
    bool deliver(uint32_t bits, double px, double py, int view = 0) {
        Tulm::PickContext pick = views.at(px, py, view);
        pick.record.rayD.pixelScale = pixelScale;
        pick.record.syncFloat(false);
        Tulm::PickQuery query;
        query.context = &pick;
        query.eventBits = bits;
        float distance = FLT_MAX;
        const bool taken = plan->pick(query, nullptr, &distance);
        const bool continuing = (bits & PickEvent::PRESS_GROUP) && !(bits & PickEvent::PRESS) && pressTaken;
        if (bits & PickEvent::PRESS) {
            pressTaken = taken;
        }
        if (taken || continuing) {
            plan->handleEvent(bits, pick);
        }
        return taken;
    }
    bool deliverAt(uint32_t bits, double x, double z) {
        const filament::math::double2 p = TopDownViews::pixel(x, z);
        return deliver(bits, p.x, p.y);
    }
    // A press and a release at a ground point, each in its own frame, as a click of a drawing tool.
    void click(double x, double z) {
        deliverAt(PickEvent::PRESS, x, z);
        step();
        deliverAt(PickEvent::RELEASE, x, z);
        step();
    }
    // A drag between two ground points, its release in the frame of the last move.
    void dragFromTo(double x0, double z0, double x1, double z1) {
        deliverAt(PickEvent::PRESS, x0, z0);
        step();
        deliverAt(PickEvent::DRAG, x1, z1);
        step();
        deliverAt(PickEvent::RELEASE, x1, z1);
        step();
    }
    // The plan's frame after the document's.
    void step() {
        frame();
        plan->update();
        plan->endFrame();
    }
    // The modifiers held (engine bits) and whether Space is held.
    void hold(uint16_t modifiers, bool space = false) {
        input.getState().mask = modifiers;
        input.getState().keys[3] = space ? Tulm::KeySlot{uint8_t(Tulm::KeyCode::kSpace), Tulm::KeySlot::HELD}
                                         : Tulm::KeySlot{0, 0};
    }
    void select(Item* item) {
        project->selection().mixedSelectionAllowed = true;
        project->selection().Add(item);
        frame();
    }
    GraphNodeItem* node(double x, double z, Layer* in = nullptr) {
        auto* n = addItem<GraphNodeItem>(in ? in : routes);
        n->planNode()->point = double3(x, 0.0, z);
        return n;
    }
    GraphEdgeItem* edge(GraphNodeItem* from, GraphNodeItem* to) { return addEdge(from->layer(), from, to); }
    // A square of side `size` with its lower-left corner at ground (x, y).
    GeometryItem* square(double x, double y, double size, Layer* in = nullptr) {
        return addShape(GeometryTests::square(x, y, size), "", in);
    }
    POIItem* poi(double x, double z, Layer* in = nullptr) {
        auto* p = addItem<POIItem>(in ? in : symbols);
        p->label()->point = double3(x, 0.0, z);
        // As a drawn label's text box: 40 by 10 pixels around its point.
        p->label()->halfExtents = double3(20.0, 5.0, 0.0);
        return p;
    }
    const Tulm::Plan::ViewRecord& record(int view = 0) const { return *plan->viewRecord(views.views[size_t(view)]); }

    TopDownViews views;
    GlobalContext* global = nullptr;
    Layer* symbols = nullptr;
    Layer* routes = nullptr;
    Tulm::Plan::Plan* plan = nullptr;
    ObservedDelegator* delegator = nullptr;
    Tulm::InputManager input;
    double pixelScale = 1.0;
    bool pressTaken = false;
};

} // namespace PlanTests
