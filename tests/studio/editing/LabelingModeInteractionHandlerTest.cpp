// The labeling tool: a press and release without movement makes one label at the release point, in the view under
// the pointer only (four views share the node tree); no layer for labels gives the red cursor and no label; space
// held leaves the press to the nodes behind.
#include "studio/editing/LabelingModeInteractionHandler.h"

#include "studio/editing/AnnotationAction.h"
#include "studio/core/GlobalContext.h"
#include "studio/widgets/TransformParts.h"
#include "studio/commands/CommandContext.h"
#include "studio/document/AnnotationItem.h"

#include "FourViews.h"
#include "studio/document/DocumentTreeObjects.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

using filament::math::double3;
using filament::math::mat4;
using namespace DocumentTree;
using Tulm::PickEvent;
using Tulm::Studio::GlobalContext;

namespace {

// Sets up four views, a stage with one labeling layer, and the handler under test. A test aims
// with pointAt(), sends events to the handler, and then runs visitAll(), after which it reads the
// cursor and the labels.
class Labeling : public TreeFixture {
protected:
    Labeling() {
        views = makeFourViews(context, 200, 100, 0.0);
        // All four cameras stand in the same place, so the ground is equally visible in each view
        // and only the pointer flag can tell them apart.
        for (Tulm::Screen* view : views) {
            view->getCameraManipulator()->setModelMatrix(mat4::translation(double3{3.0, 50.0, 7.0}) *
                                        mat4::rotation(-0.6, double3{1, 0, 0}));
        }
        context->setCurrentWindowSlots(nullptr, nullptr, nullptr, &input, nullptr);
        stage = addStage(nullptr, "floor");
        labels = addLayer(stage, LayerType::Labeling, "labels");
        frame();
        // The current stage and layer are where a new label is expected to go, so they are set
        // before any event is sent.
        project->selection().setCurrentStage(stage);
        project->selection().setCurrentLayer(labels);
        GlobalContext* global = GlobalContext::Instance();
        global->SetProject(project);
        global->mainScreen = views[0];
        // The tool under which the handler is live; the last test switches to 0 to turn it off.
        global->interactionMode = 8;
        handler = std::make_unique<Tulm::Studio::IntegrationUI::LabelingModeInteractionHandler>(context);
    }
    ~Labeling() override {
        // The handler goes first and the command history next, while the project, the views and
        // the input slot are still in place. The global pointers are cleared after that, before
        // the objects behind them go.
        handler.reset();
        Tulm::Studio::IntegrationUI::CommandContext::Instance().manager.clear();
        GlobalContext* global = GlobalContext::Instance();
        global->interactionMode = 0;
        global->mainScreen = nullptr;
        global->SetProject(nullptr);
        context->setCurrentWindowSlots(nullptr, nullptr, nullptr, nullptr, nullptr);
        context->destroy(views[0]);
    }
    // The pointer at (x, y) of view `inside`; the other views have it outside.
    void pointAt(size_t inside, float x, float y) {
        // Exactly one view ends up with the flag. Only that bit is touched, so the other flags of
        // each view are kept.
        for (size_t i = 0; i < views.size(); ++i) {
            auto* handlerPart = static_cast<Tulm::InputHandler*>(views[i]);
            handlerPart->flags = i == inside ? handlerPart->flags | Tulm::Screen::POINTER_INSIDE
                                             : handlerPart->flags & ~Tulm::Screen::POINTER_INSIDE;
        }
        // The pick has to name the same view that got the flag, since the ground point is computed
        // from that view's camera.
        pick.screen = views[inside];
        pick.record.aim(views[inside], x, y);
    }
    // One scene preparation: the handler visited by every view's scene; answers the views whose draw list got
    // cursor points.
    std::array<bool, 4> visitAll() {
        std::array<bool, 4> drew{};
        for (size_t i = 0; i < views.size(); ++i) {
            Tulm::Scene* scene = views[i]->getScene();
            auto* list = static_cast<Tulm::DrawList*>(scene->getDrawList());
            // Empties what the previous pass drew, so points found below come from this pass.
            list->endFrame();
            Tulm::SceneVisitor* visitor = scene->getVisitor();
            visitor->begin(views[i]);
            list->accept(*visitor, 0.0f);
            // The one handler is visited four times per pass, once for each view. Whatever it does
            // on a release must therefore happen in one of these visits and not in all of them.
            handler->accept(*visitor, 0.0f);
            // Cursor points are looked up in the same batch that the tests below read for lines
            // and positions.
            drew[i] = list->batchBuffer(3, Tulm::DrawList::POINTS).vertices.count > 0;
        }
        return drew;
    }
    // Kept apart from visitAll(), so a test can look at the handler's state between drawing and
    // the end of the frame.
    void endFrame() { handler->endFrame(); }
    size_t labelCount() const {
        size_t n = 0;
        for (Item* item : labels->items) {
            // Adds 1 for an annotation item that is present and 0 otherwise. Removed items can
            // still be in the list, so its size alone would not do.
            n += item->asAnnotationItem() && !item->isRemoved();
        }
        return n;
    }

    Tulm::Context* context = sharedContext();
    Tulm::InputManager input;
    std::array<Tulm::Screen*, 4> views{};
    Tulm::PickContext pick;
    Stage* stage = nullptr;
    Layer* labels = nullptr;
    // Held by pointer so that it can be made after the globals are set and dropped before they are
    // reset.
    std::unique_ptr<Tulm::Studio::IntegrationUI::LabelingModeInteractionHandler> handler;
};

TEST_F(Labeling, AClickWithoutMovementMakesOneLabelInTheViewUnderThePointer) {
    // A template at height 2 with a size: the label takes its height, not the ground's.
    auto* model = project->create<AnnotationItem>("door");
    TransformParts parts;
    parts.translation[1] = 2.0;
    parts.scale[0] = parts.scale[1] = parts.scale[2] = 3.0;
    model->setTransform(TransformParts::toMatrix(parts));
    model->classId = "door";
    project->annotationPrototypes.push_back(model);
    // Index 0 picks the template just added as the one that labels are made from.
    project->currentPrototype = 0;

    // To the right of the middle, so the expected x differs from the camera's own x of 3 and a
    // label put below the camera would be noticed.
    pointAt(2, 120.0f, 40.0f);
    // Hovering alone draws the cursor but must leave the layer without labels.
    handler->handleEvent(PickEvent::HOVER_ENTER, pick);
    EXPECT_EQ(visitAll(), (std::array<bool, 4>{false, false, true, false})) << "hover: only the pointer's view";
    EXPECT_EQ(labelCount(), 0u);
    endFrame();

    // Press and release fall in separate frames here, each with its own pass and endFrame(). The
    // next test sends both before a single pass.
    handler->handleEvent(PickEvent::PRESS, pick);
    visitAll();
    endFrame();
    handler->handleEvent(PickEvent::RELEASE, pick);
    EXPECT_EQ(visitAll(), (std::array<bool, 4>{false, false, true, false}));
    endFrame();
    ASSERT_EQ(labelCount(), 1u) << "one release, one label, in four views";
    auto* label = labels->items.back()->asAnnotationItem();
    const double3 at = label->getPositionAccurate();
    // x and z come from the point of release on the ground, while the height of 2 comes from the
    // template.
    EXPECT_DOUBLE_EQ(at.x, handler->dragPoint.x);
    EXPECT_DOUBLE_EQ(at.y, 2.0);
    EXPECT_DOUBLE_EQ(at.z, handler->dragPoint.z);
    EXPECT_EQ(label->classId, "door");
    TransformParts made;
    // Taking the matrix apart again shows that the template's size was carried over along with its
    // height and class.
    TransformParts::fromMatrix(made, label->getTransform());
    EXPECT_NEAR(made.scale[1], 3.0, 1e-9);

    // The frame after: nothing more is made.
    visitAll();
    EXPECT_EQ(labelCount(), 1u);
}

TEST_F(Labeling, WithoutATemplateTheLabelSitsOnTheGround) {
    pointAt(0, 100.0f, 50.0f);
    handler->handleEvent(PickEvent::PRESS, pick);
    // Both events arrive before any view is visited, so the single pass that follows has to make
    // the label from them.
    handler->handleEvent(PickEvent::RELEASE, pick);
    visitAll();
    ASSERT_EQ(labelCount(), 1u);
    const double3 at = labels->items.back()->asAnnotationItem()->getPositionAccurate();
    // Compare the first test, where the template raised the label to 2: without one the ground's
    // height of 0 is kept.
    EXPECT_DOUBLE_EQ(at.y, 0.0);
    EXPECT_DOUBLE_EQ(at.x, handler->dragPoint.x);
}

TEST_F(Labeling, NoLayerForLabelsGivesTheRedCursorAndNoLabel) {
    // Changing the type of the only labeling layer leaves the stage without a place for labels,
    // although a current layer is still set.
    labels->setLayerType(LayerType::Shape);
    frame();
    pointAt(1, 100.0f, 50.0f);
    handler->handleEvent(PickEvent::PRESS, pick);
    handler->handleEvent(PickEvent::RELEASE, pick);
    EXPECT_EQ(visitAll(), (std::array<bool, 4>{false, true, false, false})) << "the cursor still shows";
    EXPECT_EQ(labelCount(), 0u);
    // The cursor is a single point, and no preview box was drawn.
    auto* list = static_cast<Tulm::DrawList*>(views[1]->getScene()->getDrawList());
    // The preview box would be made of lines in this batch, so an empty line buffer means that it
    // was left out.
    EXPECT_EQ(list->batchBuffer(3, Tulm::DrawList::LINES).vertices.count, 0u);
}

// The cursor is drawn camera-relative once: its point is the ground point as the view's camera sees it.
TEST_F(Labeling, TheCursorIsWhereThePointerMeetsTheGround) {
    // Without a labeling layer there is no preview, so the first point in the buffer is the
    // cursor.
    labels->setLayerType(LayerType::Shape);
    frame();
    pointAt(1, 100.0f, 50.0f);
    handler->handleEvent(PickEvent::HOVER_ENTER, pick);
    ASSERT_EQ(visitAll(), (std::array<bool, 4>{false, true, false, false}));
    // The hover point means something only while this flag is set, so it is checked before the
    // point is used.
    ASSERT_TRUE(handler->hoverValid);
    auto* list = static_cast<Tulm::DrawList*>(views[1]->getScene()->getDrawList());
    // The raw buffer may be read this way because visitAll() has just found points in view 1.
    const auto* cursor =
        reinterpret_cast<const Tulm::DrawList::PointVertex*>(list->batchBuffer(3, Tulm::DrawList::POINTS).vertices.data);
    // Only the camera's position is taken off, not its rotation. From (3, 50, 7) at a pitch of
    // -0.6 the middle of the view meets the ground at about (3, 0, -66), which gives (0, -50,
    // -73). Taking the camera off twice would show as an error of 3, 50 and 7 on the axes.
    const double3 expected = handler->hoverPoint - views[1]->getCamera()->getModelMatrix()[3].xyz;
    for (int k = 0; k < 3; ++k) {
        // The vertex holds less precision than the double values it is compared with, hence the
        // wide tolerance.
        EXPECT_NEAR(cursor->position[k], expected[k], 1e-3) << "axis " << k;
    }
}

TEST_F(Labeling, SpaceHeldOrAnotherToolMakesNone) {
    pointAt(0, 100.0f, 50.0f);
    input.getState().keys[5] = Tulm::KeySlot{44, Tulm::KeySlot::HELD};
    Tulm::PickQuery q;
    q.context = &pick;
    q.eventBits = PickEvent::PRESS;
    EXPECT_FALSE(handler->pick(q, nullptr, nullptr)) << "the press goes to the nodes behind";
    input.getState().keys[5] = Tulm::KeySlot{0, 0};
    // The same query is taken once the key is up, so the refusal above was due to space alone.
    EXPECT_TRUE(handler->pick(q, nullptr, nullptr));

    GlobalContext::Instance()->interactionMode = 0;
    // Events are handed over directly, past pick(), so the handler has to check for itself that
    // its tool is current.
    handler->handleEvent(PickEvent::PRESS, pick);
    handler->handleEvent(PickEvent::RELEASE, pick);
    // An array of four false values: without the tool not even the cursor is drawn.
    EXPECT_EQ(visitAll(), (std::array<bool, 4>{}));
    EXPECT_EQ(labelCount(), 0u);
}

} // namespace
