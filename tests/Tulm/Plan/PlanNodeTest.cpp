// The plan node with recording parts: how events fill the delegator's channels, the frame's order of calls and
// its view passes, the pick rules, the view records, reset, the clone pool, and the default delegator's channel
// upkeep, marks, active channel and checksum.
#include "TopDownViews.h"

#include "Tulm/Draw/SharedContext.h"
#include "Tulm/Plan/DelegatorImpl.h"
#include "Tulm/Plan/GraphEdge.h"
#include "Tulm/Plan/Plan.h"
#include "Tulm/Plan/RendererImpl.h"
#include "Tulm/Plan/Shape.h"
#include "Tulm/Plan/StateHandler.h"
#include "Tulm/Plan/ViewPass.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Scene.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

using namespace filament::math;
using Tulm::PickEvent;
using Tulm::Plan::Delegator;
using Tulm::Plan::Object;
using Tulm::Plan::Plan;

namespace {

// Where the recording parts write their calls. It points at the running fixture's log from its
// constructor to its destructor and is null outside, so these parts may be called only while a
// fixture lives.
std::vector<std::string>* calls = nullptr;

// Logs the calls the plan makes. `prepare` and `finish` still run the default channel upkeep,
// which the tests check, while `process`, `draw`, `reset` and `pick` replace the default
// behaviour.
struct RecordingDelegator : Tulm::Plan::DelegatorImpl {
    using DelegatorImpl::DelegatorImpl;
    void prepare() override {
        calls->push_back("prepare");
        DelegatorImpl::prepare();
    }
    // Keeps a copy of the passes, so a test can look at them after the frame is over.
    void process(const std::vector<Tulm::Plan::ViewPass>& passes) override {
        calls->push_back("process " + std::to_string(passes.size()));
        seen = passes;
    }
    void draw(const Tulm::Plan::ViewPass& pass) override {
        // Tells views apart by their screen; one that is not the first counts as the second.
        calls->push_back(pass.screen == views[0] ? "draw 0" : "draw 1");
        // Taken during the draw because the state does not last: 1 for a draw list in world space,
        // 0 for another domain, -1 for a pass without a list.
        attachedAtDraw = pass.drawList ? int(pass.drawList->spaceDomain() == Tulm::DrawList::WORLD) : -1;
    }
    void finish() override {
        calls->push_back("finish");
        DelegatorImpl::finish();
    }
    // Does not call the base, so resetting the plan leaves this delegator's channels as they are.
    void reset() override { calls->push_back("reset"); }
    bool pick(Tulm::PickQuery&, const mat4*, float*) override { return answer; }

    // What `pick` returns, in place of a real hit test.
    bool answer = false;
    std::vector<Tulm::Plan::ViewPass> seen;
    Tulm::Screen* views[2] = {};
    int attachedAtDraw = -1;
};

// Logs where each view's rendering begins and where the frame's rendering ends; only `begin` goes
// on to the default renderer.
struct RecordingRenderer : Tulm::Plan::RendererImpl {
    using RendererImpl::RendererImpl;
    void begin(const Tulm::Plan::ViewPass& pass) override {
        calls->push_back("begin");
        RendererImpl::begin(pass);
    }
    void end() override { calls->push_back("end"); }
};

// Lets a test set the suspended state and the requests directly, without input events.
struct SwitchedStateHandler : Tulm::Plan::StateHandler {
    using StateHandler::StateHandler;
    void update() override {
        calls->push_back("state");
        // Has to be read here: the plan clears `requests` after the update, so the result must be
        // kept in a member of its own.
        confirmRequested = requests & CONFIRM;
    }
    bool isSuspended() const override { return suspended; }
};

// Overrides nothing, so its answers are those of the base class.
struct BareStateHandler : Tulm::Plan::StateHandler {
    using StateHandler::StateHandler;
};

// A plan with two attached views and recording parts. `deliver` stands in for the pick handler and
// `frame` for the scene's update, and the tests compare the log and the delegator's channels
// afterwards.
class PlanNode : public ::testing::Test {
protected:
    // `calls` is set before the parts exist so that a logged call finds its log. The parts are
    // handed to the plan, and the fixture deletes none of them itself.
    PlanNode() : views(sharedContext()) {
        calls = &log;
        plan = Plan::create(sharedContext());
        delegator = new RecordingDelegator(plan);
        delegator->views[0] = views.views[0];
        delegator->views[1] = views.views[1];
        plan->setDelegator(delegator);
        plan->setRenderer(new RecordingRenderer(plan));
        state = new SwitchedStateHandler(plan);
        plan->setStateHandler(state);
        plan->attachView(views.views[0]);
        plan->attachView(views.views[1]);
    }
    ~PlanNode() override {
        // The plan goes first, while the log is still reachable for a call made during its
        // destruction.
        sharedContext()->destroy(plan);
        calls = nullptr;
    }
    // One event as the pick handler delivers it: the node's pick, then its hook.
    bool deliver(uint32_t bits, double px, double py) {
        // The query points at this local, so both are good for this one delivery only.
        Tulm::PickContext pick = views.at(px, py);
        Tulm::PickQuery query;
        query.context = &pick;
        query.eventBits = bits;
        // Starts at the largest value, so a test can tell whether the plan wrote a distance of its
        // own.
        float distance = FLT_MAX;
        const bool picked = plan->pick(query, nullptr, &distance);
        // Runs whatever the pick answered, so channels are filled even for an event the plan did
        // not take.
        plan->handleEvent(bits, pick);
        lastDistance = distance;
        lastStop = query.stop;
        return picked;
    }
    // Both halves are needed: `update` runs the passes, and the work that closes the frame may
    // come in either.
    void frame() {
        plan->update();
        plan->endFrame();
    }
    // The expected values equal the pointer's pixel x, so this number tells which event a snapshot
    // came from.
    double snapshotX(const Delegator::Channel& channel, int role) const {
        return channel.snapshots[role].pick.record.rayD.x;
    }

    std::vector<std::string> log;
    TopDownViews views;
    Plan* plan = nullptr;
    RecordingDelegator* delegator = nullptr;
    SwitchedStateHandler* state = nullptr;
    float lastDistance = 0.0f;
    bool lastStop = false;
};

} // namespace

// The hover, drag and tap channels fill their four snapshots by different rules; each event uses
// its own x so that the source of a snapshot can be read off.
TEST_F(PlanNode, EventsFillTheChannelsSnapshots) {
    deliver(PickEvent::HOVER_ENTER, 100, 50);
    const Delegator::Channel& hover = delegator->hover;
    for (int role = 0; role < 4; ++role) {
        EXPECT_EQ(snapshotX(hover, role), 100.0) << "enter fills all four: " << role;
    }
    // The old current snapshot moves to previous. That is still the 100 of the enter event, so
    // only current changes visibly.
    deliver(PickEvent::HOVER_MOVE, 110, 50);
    EXPECT_EQ(snapshotX(hover, Delegator::Channel::FIRST), 100.0);
    EXPECT_EQ(snapshotX(hover, Delegator::Channel::PREVIOUS), 100.0);
    EXPECT_EQ(snapshotX(hover, Delegator::Channel::CURRENT), 110.0);
    // Now the step shows: 110 moves from current to previous, 120 becomes current, and first keeps
    // the 100 from the enter event.
    deliver(PickEvent::HOVER_MOVE, 120, 50);
    EXPECT_EQ(snapshotX(hover, Delegator::Channel::PREVIOUS), 110.0) << "a move rotates the last two";
    EXPECT_EQ(snapshotX(hover, Delegator::Channel::CURRENT), 120.0);

    // A press opens the drag channel and sets its first snapshot; the drag event after it moves
    // only the later ones.
    deliver(PickEvent::PRESS, 200, 60);
    deliver(PickEvent::DRAG, 210, 60);
    const Delegator::Channel& drag = delegator->drag;
    EXPECT_EQ(snapshotX(drag, Delegator::Channel::FIRST), 200.0);
    EXPECT_EQ(snapshotX(drag, Delegator::Channel::CURRENT), 210.0);

    deliver(PickEvent::TAP, 300, 70);
    const Delegator::Channel& tap = delegator->tap;
    EXPECT_EQ(snapshotX(tap, Delegator::Channel::INCOMING), 300.0);
    EXPECT_EQ(snapshotX(tap, Delegator::Channel::CURRENT), 300.0);
    // 0 is the value of a snapshot that was never filled, as no event here uses that x.
    EXPECT_EQ(snapshotX(tap, Delegator::Channel::FIRST), 0.0) << "a tap touches only incoming and current";
    EXPECT_EQ(snapshotX(tap, Delegator::Channel::PREVIOUS), 0.0);
}

// Checks the sequence of one frame, what a pass carries, and which views are left out of it.
TEST_F(PlanNode, AFrameRunsItsPartsInOrderOverTheActiveViews) {
    state->requests = Tulm::Plan::StateHandler::CONFIRM;
    frame();
    // The views come in the map's order, whichever that is.
    const std::vector<std::string> either[2] = {
        {"prepare", "state", "process 2", "begin", "draw 0", "begin", "draw 1", "finish", "end"},
        {"prepare", "state", "process 2", "begin", "draw 1", "begin", "draw 0", "finish", "end"}};
    // Within either order each `begin` comes directly before the draw of its view, while `finish`
    // and `end` come once, after both.
    EXPECT_TRUE(log == either[0] || log == either[1]);
    EXPECT_TRUE(state->confirmRequested);
    EXPECT_EQ(state->requests, 0u) << "the requests last one update";
    ASSERT_EQ(delegator->seen.size(), 2u);
    // 1 stands for world space, as the delegator recorded it during the draw.
    EXPECT_EQ(delegator->attachedAtDraw, 1) << "the view's screen is attached while the delegator draws";
    // The recorded pass points at the draw list itself, so this reads its domain as it is now,
    // after the frame.
    EXPECT_EQ(delegator->seen[0].drawList->spaceDomain(), Tulm::DrawList::MODEL) << "and detached after";
    EXPECT_DOUBLE_EQ(delegator->seen[0].pixelScale, 1.0);
    // The frustum holds what the view shows (the camera moved back one unit keeps the near plane's objects).
    const Tulm::Impl::Frustum& frustum = delegator->seen[0].frustum;
    // The two boxes lie on either side of the view's border in x: 19 is still shown, 25 is not.
    EXPECT_TRUE(frustum.intersectsBox(double3(19.0, 0.0, 14.0), double3(0.5)));
    EXPECT_FALSE(frustum.intersectsBox(double3(25.0, 0.0, 0.0), double3(0.5)));

    // An inactive view gets no pass: neither process nor the renderer nor draw sees it.
    log.clear();
    // Only the flag changes and the view stays attached, so setting it again below is enough to
    // bring the pass back.
    views.views[1]->Base::flags &= ~Tulm::Base::ACTIVE;
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"prepare", "state", "process 1", "begin", "draw 0", "finish", "end"}));
    views.views[1]->Base::flags |= Tulm::Base::ACTIVE;
    // Nor one whose scene's draw list is inactive.
    log.clear();
    // Here the first view is the one switched off, through its scene, so the pass that remains is
    // the second view's.
    views.views[0]->getScene()->getDrawList()->flags &= ~Tulm::Base::ACTIVE;
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"prepare", "state", "process 1", "begin", "draw 1", "finish", "end"}));
    views.views[0]->getScene()->getDrawList()->flags |= Tulm::Base::ACTIVE;
}

// Who takes an event: the delegator's claim, suspension, and an element already held by a channel,
// each tried with the others out of the way.
TEST_F(PlanNode, PickRules) {
    // Nothing under the pointer and a delegator that claims nothing: not taken.
    EXPECT_FALSE(deliver(PickEvent::HOVER_MOVE, 100, 50));
    // A delegator that claims the event: taken at distance 0, the search stops there.
    delegator->answer = true;
    // The distance of 0 puts the plan in front of whatever else the pointer might hit, and the
    // stop flag ends the search.
    EXPECT_TRUE(deliver(PickEvent::HOVER_MOVE, 100, 50));
    EXPECT_EQ(lastDistance, 0.0f);
    EXPECT_TRUE(lastStop);
    {
        Tulm::PickContext pick = views.at(1, 1);
        Tulm::PickQuery query;
        query.context = &pick;
        query.eventBits = PickEvent::TAP;
        // The caller may pass null for the distance; the plan must then still claim the event and
        // stop the search without writing through it.
        EXPECT_TRUE(plan->pick(query, nullptr, nullptr)) << "no distance asked for";
        EXPECT_TRUE(query.stop);
    }
    // Suspended (Space held while drawing), the plan is never picked, whatever the delegator says.
    state->suspended = true;
    // `answer` is still true here, so the refusal can come only from the suspension.
    EXPECT_FALSE(deliver(PickEvent::PRESS, 100, 50));
    state->suspended = false;
    // A channel holding an element takes its kind of event, at the distance the pick handler gave.
    delegator->answer = false;
    Tulm::Plan::GraphNode node;
    // Fills the drag channel by hand, as if an earlier event had found this node.
    delegator->drag.primary.object = &node;
    delegator->drag.primary.vertex = 0;
    EXPECT_TRUE(deliver(PickEvent::DRAG, 100, 50));
    // The starting value is unchanged: an element held by a channel takes the event without
    // claiming distance 0.
    EXPECT_EQ(lastDistance, FLT_MAX);
    // The node sits in the drag channel, and a tap looks at its own, which is empty.
    EXPECT_FALSE(deliver(PickEvent::TAP, 100, 50));

    // The bounds cover the whole screen. Starting at minus half of DBL_MAX with a width of
    // DBL_MAX, the right edge is plus half of it, so the sum stays finite.
    const Tulm::Node::ScreenRect r = plan->screenBounds(mat4(), nullptr);
    EXPECT_EQ(r.x, -DBL_MAX / 2.0);
    EXPECT_EQ(r.width, DBL_MAX);
    EXPECT_EQ(r.depth, -1.0);
}

// Covers the bookkeeping per view and the pool of working copies, and what a reset empties or
// keeps.
TEST_F(PlanNode, ViewRecordsResetAndTheClonePool) {
    Tulm::Plan::ViewRecord* record = plan->viewRecord(views.views[0]);
    ASSERT_NE(record, nullptr);
    Tulm::Plan::GraphNode node;
    Tulm::Plan::Shape shape;
    // An object whose flags are 0 and so hold no kind bit; the overrides only satisfy the
    // interface. The accessors that return references answer with `center`, which lives as long as
    // the object.
    struct Kindless : Object {
        Kindless() : Object(0) {}
        void assign(const Object&) override {}
        void translate(const double3&) override {}
        void transform(const mat4&) override {}
        void forEachVertex(const VertexFunction&) override {}
        void setPosition(const double3&) override {}
        bool setElevation(double) override { return false; }
        const double3& position() override { return center; }
        const double3& vertex(int) const override { return center; }
        double3& vertex(int) override { return center; }
        int vertexCount() const override { return 0; }
        int pick(const Tulm::PickContext*, double3*, int, int, double) const override { return -1; }
        bool isVisible(const Tulm::Impl::Frustum&) const override { return true; }
        bool intersectsRect(const double3&, const double3&, const mat4&) const override { return false; }
        Tulm::Plan::Bounds bounds() const override { return {}; }
        void clear() override {}
        void refresh() override {}
    } kindless;
    record->addObject(&node);
    record->addObject(&node);
    record->addObject(&shape);
    record->addObject(&kindless);
    // Four calls leave two entries: the repeated node and the kindless object add nothing.
    EXPECT_EQ(record->objects.size(), 2u) << "once each, and nothing without a kind";
    EXPECT_EQ(record->graphNodes.size(), 1u);
    EXPECT_EQ(record->shapes.size(), 1u);

    // 65 copies take a second block; clearing frees every slot and keeps the blocks.
    for (int i = 0; i < 65; ++i) {
        Tulm::Plan::GraphEdge* copy = plan->clonePool.make<Tulm::Plan::GraphEdge>();
        // Gone at the end of each turn. The copy does not depend on it, since assigning gives the
        // copy end nodes of its own.
        Tulm::Plan::GraphEdge source;
        source.from = &node;
        source.to = &node;
        copy->assign(source); // the copy owns two nodes of its own
        plan->clones.emplace(&source + i, copy);
    }
    EXPECT_EQ(plan->clonePool.blockCount(), 2u);
    // Has to release the copies, the nodes they own and the map's entries together, or the map
    // would point at freed slots.
    plan->reset();
    EXPECT_EQ(log.back(), "reset");
    EXPECT_TRUE(record->objects.empty());
    EXPECT_TRUE(record->members.empty());
    EXPECT_TRUE(plan->clones.empty());
    EXPECT_EQ(plan->clonePool.liveCount(), 0u);
    EXPECT_EQ(plan->clonePool.blockCount(), 2u);
    EXPECT_NE(plan->viewRecord(views.views[1]), nullptr) << "the views stay attached";

    // Attaching a view again gives it an empty record.
    record->addObject(&node);
    plan->attachView(views.views[0]);
    // Looks the record up again, so the check does not rest on the earlier pointer surviving the
    // attach.
    EXPECT_TRUE(plan->viewRecord(views.views[0])->objects.empty());
}

// Follows the channels through whole and half frames. Calling `prepare` alone stops in mid-frame,
// where marks and targets can be seen before `finish` drops them.
TEST_F(PlanNode, TheDefaultDelegatorKeepsChannelsPerFrame) {
    Tulm::Plan::GraphNode a, b;
    // Hovered in this frame: the hover channel marks its target, and forgets it at the frame's end.
    delegator->answer = true;
    deliver(PickEvent::HOVER_MOVE, 100, 50);
    // Set after the event, in place of a real hit, so that `prepare` finds a target in a channel
    // that had an event this frame.
    delegator->hover.primary.object = &a;
    delegator->hover.primary.segment = 2;
    delegator->prepare();
    EXPECT_NE(a.flags & Object::HOVER_MARK, 0u);
    // Filled in by `prepare`: only `object` was set, and the typed pointer follows from its kind.
    EXPECT_EQ(delegator->hover.primary.node, &a);
    EXPECT_EQ(&delegator->activeChannel(), &delegator->hover);
    // The checksum must depend on the state alone: another segment changes it, and putting 2 back
    // gives the same number again.
    const uint32_t marked = delegator->checksum(0);
    delegator->hover.primary.segment = 3;
    EXPECT_NE(delegator->checksum(0), marked) << "only the hover segment changed";
    delegator->hover.primary.segment = 2;
    EXPECT_EQ(delegator->checksum(0), marked);
    // Runs `prepare` a second time and then `finish`, which takes the mark off and empties the
    // channel.
    frame();
    EXPECT_EQ(a.flags & Object::HOVER_MARK, 0u);
    EXPECT_EQ(delegator->hover.primary.object, nullptr);

    // A drag keeps its target between events while it lasts; its end frame still sees it.
    deliver(PickEvent::PRESS, 100, 50);
    delegator->drag.primary.object = &b;
    frame();
    // Checked after `finish`: unlike the hover target above, a drag's target and mark outlive the
    // frame.
    EXPECT_NE(b.flags & Object::DRAG_MARK, 0u);
    EXPECT_EQ(&delegator->activeChannel(), &delegator->drag) << "a drag with no element under the pointer";
    frame(); // held, no event
    EXPECT_TRUE(delegator->gesture.dragging);
    EXPECT_NE(b.flags & Object::DRAG_MARK, 0u);
    // The release only ends the gesture. `prepare` reports the end with the target still in place,
    // so that frame can act on it, and `finish` then lets go.
    deliver(PickEvent::RELEASE, 100, 50);
    delegator->prepare();
    EXPECT_TRUE(delegator->gesture.dragEnded);
    EXPECT_EQ(delegator->drag.primary.object, &b);
    delegator->finish();
    EXPECT_EQ(b.flags & Object::DRAG_MARK, 0u);
    frame();
    // With no drag going on and no target held, hover is the active channel again.
    EXPECT_EQ(&delegator->activeChannel(), &delegator->hover);

    // A target without an object clears its indices at the next refresh.
    delegator->tap.primary.vertex = 4;
    deliver(PickEvent::TAP, 1, 1);
    delegator->prepare();
    EXPECT_EQ(delegator->tap.primary.vertex, -1);
}

TEST(PlanStateHandler, TheBaseAnswersNo) {
    // The handler gets no plan, so the base's answers and its `update` have to do without one.
    BareStateHandler handler(nullptr);
    EXPECT_FALSE(handler.isSuspended() || handler.isShiftHeld() || handler.isCommandHeld() || handler.isAltHeld() ||
                 handler.isRectSelecting());
    // The base's update must leave both tool flags and the confirmation unset.
    handler.update();
    EXPECT_FALSE(handler.navigationTool || handler.drawingTool || handler.confirmRequested);
}
