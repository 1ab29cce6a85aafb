// Picks of a screen's nodes on the no-op back end: candidate order, press blocking, hover tracking, taps and drags,
// redirects, and the tap event.
#include "Tulm/Scene/PickHandler.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Input/Gesture.h"
#include "Tulm/Input/GestureHandler.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/InputState.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Scene/InteractableNode.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include "SharedContext.h"
#include "Tulm/Input/GestureScript.h"

#include <filament/Camera.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using filament::math::double3;
using filament::math::mat4;
using Tulm::PickEvent;

// An interactable node with a box of half size `half` at `at`, logging what it is told. It can hand its hit on
// to another node, and accept a pick without a box (as a redirect target is asked).
class Probe : public Tulm::InteractableNode {
public:
    // `at` becomes the node's local translation, so a probe given another parent keeps it as an
    // offset from that parent.
    Probe(Tulm::Context* context, double3 at, double half = 1.0) : InteractableNode(context), half(half) {
        setTransform(mat4::translation(at));
    }
    Bounds localBounds() const override { return {{0, 0, 0}, {half, half, half}}; }
    // With a box the base class tests the ray and sets the distance. Without one, as when a
    // redirect asks this node, the answer is just `acceptWithoutBox` and the distance is left as
    // it was. The redirect is written only on a hit, so a missed probe never sends the search
    // elsewhere.
    bool pick(Tulm::PickQuery& query, const mat4* box, float* distance) override {
        ++picks;
        const bool hit = box ? InteractableNode::pick(query, box, distance) : acceptWithoutBox;
        if (hit && redirectTo) {
            query.redirect = redirectTo;
        }
        return hit;
    }
    // Logged before the base class runs, and the base's answer is returned unchanged, so the
    // logging does not alter how the event is handled.
    bool handleEvent(uint32_t bits, Tulm::PickContext& context) override {
        told.push_back(bits);
        return InteractableNode::handleEvent(bits, context);
    }

    double half;
    Tulm::Node* redirectTo = nullptr;
    bool acceptWithoutBox = false;
    // Counts calls with and without a box, and is never reset, so a test that hovers twice sees
    // the sum of both passes.
    int picks = 0;
    std::vector<uint32_t> told;
};

// A plain pickable node: it takes no presses.
class Blocker : public Tulm::Node {
public:
    Blocker(Tulm::Context* context, double3 at) : Node(context) {
        flags |= PICKABLE;
        setTransform(mat4::translation(at));
    }
    Bounds localBounds() const override { return {{0, 0, 0}, {1, 1, 1}}; }
};

// Records the type of each gesture that gets past the pick handler to the camera. Both `receive`
// overloads are declared because overriding just one would hide the other under this class's name.
class CountingManipulator : public Tulm::CameraManipulator {
public:
    using CameraManipulator::CameraManipulator;
    bool receive(Tulm::InputHandler& from, const Tulm::InputState& s, float dt) override {
        return CameraManipulator::receive(from, s, dt);
    }
    // Returns without calling the base or touching `g.consumed`, so the gesture moves no camera
    // and only leaves its type behind.
    bool receive(Tulm::InputHandler&, Tulm::GestureHandler&, Tulm::Gesture& g) override {
        types.push_back(g.type);
        return false;
    }
    std::vector<uint16_t> types;
};

// The left button is always in the mask because the handler refuses a tap made with the right one.
// The phase matters for drags; taps keep the default 0.
Tulm::Gesture gesture(uint16_t type, float x, float y, uint8_t phase = 0) {
    Tulm::Gesture g;
    g.type = type;
    g.phase = phase;
    g.mask = Tulm::InputState::LEFT_BUTTON;
    g.current[0].x = x;
    g.current[0].y = y;
    return g;
}

// A 200 x 200 screen looking down -Z from the origin; the centre pixel (100, 100) looks at (0, 0, -z).
class PickHandlerTest : public ::testing::Test {
protected:
    // With a 60 degree field of view, a unit box at z -10 has its front face 9 units away, where
    // half the view is 9 * tan(30) = 5.2 units. The box then covers about 19 pixels either side of
    // the centre, roughly 81 to 119, so (101, 100) hits it while (5, 5) and (150, 150) miss.
    void SetUp() override {
        screen = new Tulm::Screen(sharedContext());
        screen->setViewport(0, 0, 200, 200);
        screen->getCamera()->getCamera()->setProjection(60.0, 1.0, 0.5, 500.0, filament::Camera::Fov::VERTICAL);
        handler = screen->getPickHandler();
        handler->flags |=
            Tulm::PickHandler::ENABLED | Tulm::PickHandler::HOVER_PICKING | Tulm::PickHandler::POST_EVENTS;
        // DRAG and TAP are the only types added here. The drag test relies on LONG_PRESS staying
        // out of this list.
        handler->addGesture(Tulm::Gesture::DRAG);
        handler->addGesture(Tulm::Gesture::TAP);
    }
    void TearDown() override {
        for (Tulm::Node* n : nodes) {
            sharedContext()->destroy(n);
        }
        sharedContext()->destroy(screen);
    }
    // Nodes are listed in the order they are added, so `nodes.front()` is the first one a test
    // made.
    template <typename N, typename... Args> N* add(Args&&... args) {
        N* n = new N(sharedContext(), std::forward<Args>(args)...);
        n->setParent(screen->getScene()->getRoot());
        nodes.push_back(n);
        return n;
    }
    // One frame's input pass with the pointer over the screen at (x, y).
    bool hover(float x, float y, bool over = true) {
        // The whole flag word is replaced, so passing `over` as false also clears what an earlier
        // call set.
        screen->InputHandler::flags = over ? Tulm::Screen::POINTER_OVER : 0;
        Tulm::InputState state;
        state.position = {x, y};
        return handler->receive(*screen, state, 0.0f);
    }
    // Works on its own copy and returns it, so the caller can read `consumed` as the handler left
    // it. The return value of `receive` is dropped; a test that needs it calls `receive` directly.
    Tulm::Gesture offer(Tulm::Gesture g) {
        handler->receive(*screen, *screen->getGestureHandler(), g);
        return g;
    }

    Tulm::Screen* screen = nullptr;
    Tulm::PickHandler* handler = nullptr;
    std::vector<Tulm::Node*> nodes;
};

using PickHandler = PickHandlerTest;

} // namespace

TEST_F(PickHandler, PriorityBeatsDistanceAndTheNearerWinsAmongEquals) {
    Probe* near = add<Probe>(double3{0, 0, -5});
    Probe* far = add<Probe>(double3{0, 0, -10});
    ASSERT_TRUE(hover(100, 100));
    EXPECT_EQ(handler->getVisitor().candidates.size(), 2u);
    EXPECT_EQ(handler->getHovered(), near);

    far->flags |= Tulm::InteractableNode::PICK_PRIORITY_HIGH;
    hover(100, 100);
    EXPECT_EQ(handler->getHovered(), far);
    EXPECT_EQ(near->told, (std::vector<uint32_t>{PickEvent::HOVER_ENTER, PickEvent::HOVER_LEAVE}));

    // A node off the screen, or inactive, is no candidate; nor is the subtree of an inactive node.
    Probe* aside = add<Probe>(double3{100, 0, -10});
    // The offsets add up once it is a child of `aside`: 100 - 100 = 0 and -10 + 7 = -3. Its parent
    // lies far outside the view at x 100, so the child must count on its own: near, far and child
    // make three.
    Probe* child = add<Probe>(double3{-100, 0, 7}); // (0, 0, -3) in the world
    child->setParent(aside);
    hover(100, 100);
    EXPECT_EQ(handler->getVisitor().candidates.size(), 3u) << "the child in front of the camera counts";
    EXPECT_EQ(handler->getHovered(), far) << "priority still wins over the nearer child";
    aside->flags &= ~Tulm::Base::ACTIVE;
    hover(100, 100);
    EXPECT_EQ(handler->getVisitor().candidates.size(), 2u);
}

TEST_F(PickHandler, APlainPickableNodeBlocksAPressButNotATap) {
    Blocker* front = add<Blocker>(double3{0, 0, -5});
    Probe* back = add<Probe>(double3{0, 0, -10});
    // The hover pass collects the candidates that the gestures below are tested against, so it has
    // to come first.
    hover(100, 100);

    Tulm::Gesture press = offer(gesture(Tulm::Gesture::DRAG, 100, 100, Tulm::Gesture::BEGAN));
    EXPECT_FALSE(press.consumed);
    EXPECT_EQ(handler->getCaptured(), nullptr);
    EXPECT_FALSE(handler->flags & Tulm::PickHandler::CAPTURING);
    // The log is allowed to be empty, since `back` may have been told nothing at all while hidden
    // behind the blocker.
    EXPECT_TRUE(back->told.empty() || back->told.back() != PickEvent::PRESS);

    Tulm::Gesture tap = offer(gesture(Tulm::Gesture::TAP, 100, 100));
    EXPECT_TRUE(tap.consumed);
    EXPECT_EQ(handler->getCaptured(), front);
}

TEST_F(PickHandler, ABlockedPressReachesTheCameraManipulator) {
    add<Blocker>(double3{0, 0, -5});
    Probe* back = add<Probe>(double3{0, 0, -10});
    auto* manipulator = new CountingManipulator(screen->getFilamentCamera());
    screen->setCameraManipulator(manipulator);
    // Here gestures are recognised from raw input records by the screen, not built by hand as in
    // the other tests, so a drag recognizer is needed.
    screen->getGestureHandler()->addDragRecognizer();
    Tulm::InputManager input;
    // Pushes all the records first and then builds a single state from them, so one call stands
    // for one frame of 0.03 seconds.
    auto frame = [&](std::initializer_list<Tulm::InputRecord> records) {
        for (const auto& r : records) {
            input.push(r);
        }
        screen->handleInput(input.buildState(), 0, 0.03f);
    };
    frame({Tulm::InputRecord::makeSetMask(Tulm::InputState::LEFT_BUTTON), Tulm::InputRecord::makePosition(100, 100),
           GestureScript::down(0, 100, 100)});
    EXPECT_EQ(manipulator->types, std::vector<uint16_t>{Tulm::Gesture::DRAG});
    EXPECT_EQ(handler->getCaptured(), nullptr);

    // Without the blocker the press is the node's, and the manipulator sees nothing of it.
    frame({GestureScript::up(0, 100, 100), Tulm::InputRecord::makeClearMask(Tulm::InputState::LEFT_BUTTON)});
    sharedContext()->destroy(nodes.front());
    // Drops whatever the release frame passed on, so the next check sees only the second press.
    manipulator->types.clear();
    frame({Tulm::InputRecord::makeSetMask(Tulm::InputState::LEFT_BUTTON), GestureScript::down(0, 100, 100)});
    EXPECT_TRUE(manipulator->types.empty());
    EXPECT_EQ(handler->getCaptured(), back);
    // HOVER_ENTER comes first because the blocker had kept `back` from being hovered until now;
    // the same frame then hovers it and presses it.
    EXPECT_EQ(back->told, (std::vector<uint32_t>{PickEvent::HOVER_ENTER, PickEvent::FOCUS, PickEvent::PRESS}));
}

TEST_F(PickHandler, HoverEntersMovesAndSurvivesThePointerLeavingTheScreen) {
    Probe* node = add<Probe>(double3{0, 0, -10});
    hover(100, 100);
    hover(100, 100);
    hover(101, 100);
    // The second hover is at the same pixel as the first and still gives HOVER_MOVE: a move is
    // told on each pass that stays on the node, even with a still pointer.
    EXPECT_EQ(node->told, (std::vector<uint32_t>{PickEvent::HOVER_ENTER, PickEvent::HOVER_MOVE,
                                                 PickEvent::HOVER_MOVE}));
    EXPECT_FALSE(hover(300, 300, false)) << "the pointer is not over the screen";
    EXPECT_EQ(node->told.size(), 3u);
    EXPECT_EQ(handler->getHovered(), node);
    // Unlike the call before, the pointer is over the screen but hits nothing, and this is what
    // ends the hover.
    hover(5, 5);
    EXPECT_EQ(node->told.back(), PickEvent::HOVER_LEAVE);
    EXPECT_EQ(handler->getHovered(), nullptr);

    // A muted node is hovered without being told; a destroyed one is dropped without a word.
    node->flags |= Tulm::InteractableNode::MUTE_HOVER;
    hover(100, 100);
    EXPECT_EQ(handler->getHovered(), node);
    // Still the four from before: enter, two moves and the leave.
    EXPECT_EQ(node->told.size(), 4u);
    sharedContext()->destroy(node);
    EXPECT_EQ(handler->getHovered(), nullptr);
    // The last collection still lists it: a gesture tested against it must not touch it.
    EXPECT_EQ(handler->getVisitor().candidates.size(), 1u);
    // With its only candidate gone, the tap ends like one on empty space: consumed, with nothing
    // captured.
    EXPECT_TRUE(offer(gesture(Tulm::Gesture::TAP, 100, 100)).consumed);
    EXPECT_EQ(handler->getCaptured(), nullptr);
}

TEST_F(PickHandler, ATapOnEmptySpaceBlursPostsANullSourceAndIsConsumed) {
    Probe* node = add<Probe>(double3{0, 0, -10});
    std::vector<std::pair<Tulm::Base*, bool>> taps;
    Tulm::EventManager* events = sharedContext()->getEventManager();
    // The event manager is shared between tests, so events still queued are sent out before the
    // handler is added and cannot be counted in `taps`.
    events->dispatch();
    auto* h = Tulm::EventManager::EventHandlerPool::acquire();
    // Keeps the source and whether a payload was there, not the event pointer, so nothing here
    // depends on the event outliving the callback.
    h->setCallable([&taps](Tulm::Base*, Tulm::Event* e) { taps.push_back({e->source, e->getPayload() != nullptr}); });
    const uint32_t id = events->addHandler(h, 0, nullptr, Tulm::PickHandler::EVENT_TAP).second;

    hover(100, 100);
    EXPECT_TRUE(offer(gesture(Tulm::Gesture::TAP, 100, 100)).consumed);
    EXPECT_EQ(handler->getCaptured(), node);
    EXPECT_TRUE(node->flags & Tulm::InteractableNode::TAPPED);
    Tulm::Gesture empty = offer(gesture(Tulm::Gesture::TAP, 5, 5));
    EXPECT_TRUE(empty.consumed);
    EXPECT_EQ(handler->getCaptured(), nullptr);
    EXPECT_EQ(node->told, (std::vector<uint32_t>{PickEvent::HOVER_ENTER, PickEvent::FOCUS, PickEvent::TAP,
                                                 PickEvent::BLUR}));
    events->dispatch();
    // The callable holds a reference to the local `taps`, so the handler must be gone before this
    // test returns.
    events->removeHandler(id);
    events->dispatch();
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[0].first, node);
    EXPECT_EQ(taps[1].first, nullptr);
    EXPECT_TRUE(taps[1].second) << "the gesture record rides along";
}

TEST_F(PickHandler, ADragGoesToTheCapturedNodeUntilItsRelease) {
    Probe* node = add<Probe>(double3{0, 0, -10});
    hover(100, 100);
    offer(gesture(Tulm::Gesture::TAP, 100, 100));
    node->told.clear();
    // A press on the captured node focuses it again without a blur.
    EXPECT_TRUE(offer(gesture(Tulm::Gesture::DRAG, 100, 100, Tulm::Gesture::BEGAN)).consumed);
    // This is 50 pixels from the centre, well past the box's 19, so the move reaches the node
    // through the capture and not through a hit.
    EXPECT_TRUE(offer(gesture(Tulm::Gesture::DRAG, 150, 150, Tulm::Gesture::MOVED)).consumed) << "off the node";
    EXPECT_TRUE(offer(gesture(Tulm::Gesture::DRAG, 150, 150, Tulm::Gesture::HELD)).consumed);
    EXPECT_TRUE(offer(gesture(Tulm::Gesture::DRAG, 150, 150, Tulm::Gesture::ENDED)).consumed);
    EXPECT_EQ(node->told, (std::vector<uint32_t>{PickEvent::FOCUS, PickEvent::PRESS, PickEvent::DRAG,
                                                 PickEvent::HOLD, PickEvent::RELEASE}));
    // The release ends CAPTURING, but the node itself stays the captured one, as the next drag
    // shows.
    EXPECT_FALSE(handler->flags & Tulm::PickHandler::CAPTURING);

    // A drag whose press hit nothing still releases the captured node; moves in between go nowhere.
    node->told.clear();
    // A press on empty space does not blur, whereas a tap there does.
    EXPECT_FALSE(offer(gesture(Tulm::Gesture::DRAG, 5, 5, Tulm::Gesture::BEGAN)).consumed);
    EXPECT_FALSE(offer(gesture(Tulm::Gesture::DRAG, 6, 6, Tulm::Gesture::MOVED)).consumed);
    EXPECT_TRUE(offer(gesture(Tulm::Gesture::DRAG, 6, 6, Tulm::Gesture::ENDED)).consumed);
    EXPECT_EQ(node->told, std::vector<uint32_t>{PickEvent::RELEASE});
    EXPECT_EQ(handler->getCaptured(), node);

    // Refused: a secondary button; left alone: a type never added.
    Tulm::Gesture right = gesture(Tulm::Gesture::TAP, 100, 100);
    right.mask = Tulm::InputState::RIGHT_BUTTON;
    // False means refused. The long press below returns true with `consumed` unset, which means it
    // was passed over.
    EXPECT_FALSE(handler->receive(*screen, *screen->getGestureHandler(), right));
    Tulm::Gesture longPress = gesture(Tulm::Gesture::LONG_PRESS, 5, 5);
    EXPECT_TRUE(handler->receive(*screen, *screen->getGestureHandler(), longPress));
    EXPECT_FALSE(longPress.consumed);
    EXPECT_EQ(handler->getCaptured(), node);
}

TEST_F(PickHandler, ARedirectRecordsItsTargetAndACycleEnds) {
    Probe* target = add<Probe>(double3{5000, 0, -10}); // off the screen: reached only through redirects
    target->acceptWithoutBox = true;
    Probe* middle = add<Probe>(double3{-5000, 0, -10});
    middle->acceptWithoutBox = true;
    // The chain runs from `front` to `middle` to `target`. Only `front` is hit by its box; the
    // other two are asked without one, which is why both accept that.
    middle->redirectTo = target;
    Probe* front = add<Probe>(double3{0, 0, -5});
    front->redirectTo = middle;
    hover(100, 100);
    EXPECT_EQ(handler->getVisitor().candidates.size(), 1u);
    EXPECT_EQ(handler->getHovered(), target);

    // Two nodes that redirect to each other: the chain is cut and the search goes on to the node behind.
    target->redirectTo = middle;
    Probe* behind = add<Probe>(double3{0, 0, -20});
    hover(100, 100);
    EXPECT_EQ(handler->getHovered(), behind);
    // The counters cover both hovers. The first chain asks `middle` and `target` once each, and
    // the cycle in the second may add only a number bounded by MAX_REDIRECTS.
    EXPECT_LE(middle->picks + target->picks, 2 + 2 + Tulm::PickVisitor::MAX_REDIRECTS);
}
