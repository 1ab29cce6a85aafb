// The interaction-handler base: when a mode is live, which picks it takes, and where the pointer meets the ground.
#include "studio/editing/InteractionHandler.h"

#include "studio/core/GlobalContext.h"

#include "studio/document/DocumentTreeObjects.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>
#include <gtest/gtest.h>

#include <cmath>

using filament::math::double3;
using filament::math::mat4;
using namespace DocumentTree;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::IntegrationUI::InteractionHandler;

namespace {

// A manipulator that knows one parameter, the elevation of its ground plane.
class FixedElevationManipulator : public Tulm::CameraManipulator {
public:
    using CameraManipulator::CameraManipulator;
    // An unknown name, or an elevation that is switched off, returns false and leaves the value as
    // it was.
    bool getParameter(std::string_view name, double& value) const override {
        if (name != "elevation" || !knowsElevation) {
            return false;
        }
        value = elevation;
        return true;
    }
    double elevation = 0.0;
    // Set to false to play a manipulator that has no ground plane.
    bool knowsElevation = true;
};

// A mode with the editor's liveness rule for its tool, taking the given pick kinds.
class ToolHandler : public InteractionHandler {
public:
    // The predicates capture the context and the tool by value and are evaluated anew whenever
    // liveness is asked. A change of mode, key or selection therefore counts at once, without a
    // new handler.
    ToolHandler(Tulm::Context* context, int32_t tool, uint32_t kinds) : InteractionHandler(context), tool(tool) {
        acceptedKinds = kinds;
        // Link mode has a predicate of its own, which besides the tool and the space key also
        // needs a selected item, as the last four cases show.
        if (tool == 9) {
            enabled = [context] { return Tulm::Studio::IntegrationUI::IsLinkModeLive(context); };
        } else {
            enabled = [context, tool] { return Tulm::Studio::IntegrationUI::IsToolModeLive(context, tool); };
        }
    }
    // Read only for the trace message; the predicate holds its own copy.
    int32_t tool;
};

class Handler : public TreeFixture {
public:
    Handler() {
        screen = new Tulm::Screen(context);
        // 200 by 100 matches the aspect of 2.0 in the projection below and puts the middle of the
        // view at (100, 50), where look() aims.
        screen->setViewport(0, 0, 200, 100);
        manipulator = new FixedElevationManipulator(screen->getCamera()->getCamera());
        screen->setCameraManipulator(manipulator);
        manipulator->getCamera()->setProjection(60.0, 2.0, 0.5, 5000.0, filament::Camera::Fov::VERTICAL);
        // Comes after the manipulator is installed and the projection is set, since aiming the
        // pick goes through the screen's camera.
        look(-0.6);
        // The context keeps a pointer to this fixture's input manager, so the destructor clears
        // the slot again before the member goes.
        context->setCurrentWindowSlots(nullptr, nullptr, nullptr, &input, nullptr);
    }
    ~Handler() override {
        // The mode and the project live in a global object that outlasts the fixture, so both are
        // put back for the next test.
        GlobalContext::Instance()->interactionMode = 0;
        GlobalContext::Instance()->SetProject(nullptr);
        context->setCurrentWindowSlots(nullptr, nullptr, nullptr, nullptr, nullptr);
        context->destroy(screen);
    }
    // The camera 50 above the origin, pitched by `pitch` radians (negative looks down).
    void look(double pitch) {
        // The rotation applies first and the translation after it, so the camera tilts in place
        // and stays 50 above the ground whatever the pitch.
        manipulator->setModelMatrix(mat4::translation(double3{3.0, 50.0, 7.0}) *
                                    mat4::rotation(pitch, double3{1, 0, 0}));
        pick.screen = screen;
        // Aimed again after every camera move. The middle of the view makes the ray run straight
        // ahead, so its slope is the pitch itself.
        pick.record.aim(screen, 100.0f, 50.0f);
    }
    void holdSpace(bool down) {
        // Writes the key slot directly, without an input event, and overwrites it whole so that
        // nothing stays held after release.
        input.getState().keys[5] = down ? Tulm::KeySlot{44, Tulm::KeySlot::HELD} : Tulm::KeySlot{0, 0};
    }
    Tulm::PickQuery query(uint32_t kinds) {
        // The query points at the fixture's pick member, so a query made earlier sees the ray of a
        // later look().
        Tulm::PickQuery q;
        q.context = &pick;
        q.eventBits = kinds;
        return q;
    }

    Tulm::Context* context = sharedContext();
    Tulm::InputManager input;
    Tulm::Screen* screen;
    FixedElevationManipulator* manipulator;
    Tulm::PickContext pick;
};

// Goes through a table of handler, current tool, space key, pick kind and selection. A pick is
// taken only when the mode is live and the kind is in the handler's mask.
TEST_F(Handler, LivenessAndTheKindsEachModeTakes) {
    using Tulm::PickEvent;
    ToolHandler base(context, 8, InteractionHandler::DefaultAcceptedKinds);
    ToolHandler pathFinding(context, 100, 0x101F);
    ToolHandler panels(context, 101, 0xF9F);
    ToolHandler link(context, 9, InteractionHandler::DefaultAcceptedKinds);
    Item* item = addItem<FakeModel>(addLayer(addStage()), "m");
    GlobalContext::Instance()->SetProject(project);
    struct Case {
        // The handler has its own tool while `tool` is the current one; where the two differ, the
        // mode must not be live.
        ToolHandler* handler;
        int32_t tool;
        bool space;
        uint32_t kinds;
        // Expected both as the result of pick() and as the query's stop flag: a pick that is taken
        // goes no further.
        bool taken;
        // Last and with a default, so that only the link rows have to name it.
        bool selected = false;
    };
    // Most rows come in near pairs that differ in one thing. The link handler refuses a TAP with
    // nothing selected, takes it with an item selected, and refuses it again when space is held or
    // tool 8 is current.
    const Case cases[] = {
        {&base, 8, false, PickEvent::HOVER_GROUP, true},
        {&base, 8, false, PickEvent::PRESS, true},
        {&base, 8, false, PickEvent::TAP, true},
        {&base, 8, false, PickEvent::LONG_PRESS, false},
        {&base, 8, false, PickEvent::FOCUS, false},
        {&base, 8, true, PickEvent::HOVER_GROUP, false},
        {&base, 0, false, PickEvent::HOVER_GROUP, false},
        {&pathFinding, 100, false, PickEvent::TAP, true},
        {&pathFinding, 100, false, PickEvent::DRAG, false},
        {&pathFinding, 100, false, PickEvent::HOVER_MOVE, true},
        {&panels, 101, false, PickEvent::DRAG, true},
        {&panels, 101, false, PickEvent::TAP, false},
        {&panels, 101, false, PickEvent::LONG_PRESS, false},
        {&panels, 101, true, PickEvent::DRAG, false},
        {&link, 9, false, PickEvent::TAP, false},
        {&link, 9, false, PickEvent::TAP, true, true},
        {&link, 9, true, PickEvent::TAP, false, true},
        {&link, 8, false, PickEvent::TAP, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.handler->tool << " current " << c.tool << " space " << c.space
                                        << " kinds 0x" << std::hex << c.kinds);
        GlobalContext::Instance()->interactionMode = c.tool;
        holdSpace(c.space);
        // Emptied for each row, so a selection made for one case cannot make the next one live.
        project->selection().Clear();
        if (c.selected) {
            project->selection().SelectOnly(item);
        }
        // A new query per row, since a taken pick sets its stop flag.
        Tulm::PickQuery q = query(c.kinds);
        EXPECT_EQ(c.handler->pick(q, nullptr, nullptr), c.taken);
        EXPECT_EQ(q.stop, c.taken);
    }
    // Space is let go first, so that only the missing predicate can keep the next handler from
    // being live.
    holdSpace(false);
    // An empty predicate is never live.
    InteractionHandler idle(context);
    Tulm::PickQuery q = query(Tulm::PickEvent::TAP);
    EXPECT_FALSE(idle.isLive());
    EXPECT_FALSE(idle.hitTest(q));
    // The handler covers the whole view at the nearest depth.
    const auto rect = idle.screenBounds(mat4(), nullptr);
    // From -1 with a width of 2 the rectangle reaches 1, which is the full range of normalized
    // device coordinates on both axes.
    EXPECT_EQ(rect.x, -1.0);
    EXPECT_EQ(rect.y, -1.0);
    EXPECT_EQ(rect.width, 2.0);
    EXPECT_EQ(rect.height, 2.0);
    EXPECT_EQ(rect.depth, -1.0);
}

TEST_F(Handler, GroundPointLiesExactlyAtTheElevation) {
    // Several of these have no exact binary form, so a height worked out along the ray could miss
    // them by a rounding step.
    for (double elevation : {0.0, 12.3456789, -3.1, 1e-9 + 0.1}) {
        manipulator->elevation = elevation;
        // Starts as NaN, so a point that was never written fails the comparisons below.
        double3 point{NAN};
        ASSERT_TRUE(InteractionHandler::groundPoint(pick.ray(), &point)) << elevation;
        // Compared without a tolerance on purpose: the height must be the elevation itself, bit
        // for bit.
        EXPECT_EQ(point.y, elevation);
        // The point is on the ray: straight ahead of the camera, down at the pitch.
        const double3 along = point - pick.ray().worldNear;
        EXPECT_NEAR(along.x, 0.0, 1e-6);
        // The camera looks along -z, so the angle below the horizon is taken from -y over -z and
        // has to equal the pitch of 0.6.
        EXPECT_NEAR(std::atan2(-along.y, -along.z), 0.6, 1e-6);
    }
    // Looking above the horizon, the ray never meets the plane: the pick goes to the nodes behind.
    look(0.3);
    EXPECT_FALSE(InteractionHandler::groundPoint(pick.ray()));
    ToolHandler handler(context, 8, InteractionHandler::DefaultAcceptedKinds);
    // Makes the handler live, so that the missing ground point is the only reason left for
    // hitTest() to refuse.
    GlobalContext::Instance()->interactionMode = 8;
    Tulm::PickQuery q = query(Tulm::PickEvent::TAP);
    EXPECT_FALSE(handler.hitTest(q));
    // A manipulator without an elevation gives no ground point either.
    look(-0.6);
    // The camera looks down again and would meet the plane, so the refusals below come from the
    // unknown elevation alone.
    manipulator->knowsElevation = false;
    EXPECT_FALSE(InteractionHandler::groundPoint(pick.ray()));
    EXPECT_FALSE(handler.hitTest(q));
}

} // namespace
