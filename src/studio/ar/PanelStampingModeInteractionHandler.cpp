/*
 * Turns a drag over the floor into one info panel and draws the cursor mark while the tool is in
 * use. Input callbacks reach hover() and drag(), which store a ground point and a flag saying
 * whether the pointer's ray met the ground. update() reads those stored values on the frame the
 * drag ends and creates the panel, while accept() reads them to draw. Both find the destination
 * through targetLayer(), so the layer that tints the mark is the layer that receives the panel.
 */
#include "studio/ar/PanelStampingModeInteractionHandler.h"

#include "studio/ar/InfoPanelARItem.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/ItemType.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"
#include "studio/editing/ItemAction.h"
#include "studio/editing/ToolRules.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Input/InputHandler.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

namespace Tulm::Studio::IntegrationUI {

using filament::math::double3;

namespace {

// One set bit is enough: the mask is tested with a bitwise and, so these states need not occur
// together.
constexpr uint64_t kDragStates = Tulm::InteractableNode::PRESSED | Tulm::InteractableNode::DRAGGED |
                                 Tulm::InteractableNode::HELD | Tulm::InteractableNode::RELEASED;

// The tests run left to right, so the selection is read only once a project is known to exist.
bool isPlacing() {
    const GlobalContext* global = GlobalContext::Instance();
    return global->interactionMode == Tool::PanelStamping && global->project &&
           global->project->selection().currentStage();
}

} // namespace

PanelStampingModeInteractionHandler::PanelStampingModeInteractionHandler(Tulm::Context* context)
    : InteractionHandler(context) {
    acceptedKinds = AcceptedKinds;
    // The lambda keeps the raw context pointer, so the context must outlive this handler.
    enabled = [context] { return IsToolModeLive(context, Tool::PanelStamping); };
}

PanelStampingModeInteractionHandler::~PanelStampingModeInteractionHandler() = default;

// isPlacing() has already established the project and the current stage, which is why the chain
// below has no null checks of its own. The lookup asks for the Model layer although the item
// created there is an InfoPanel.
Layer* PanelStampingModeInteractionHandler::targetLayer() {
    if (!isPlacing()) {
        return nullptr;
    }
    return GlobalContext::Instance()->project->selection().currentStage()->findLayerFor(ItemType::Model);
}

void PanelStampingModeInteractionHandler::hover(Tulm::PickContext& context) {
    hoverValid = groundPoint(context.ray(), &hoverPoint);
}

// Press, drag and release all come through here, so the release has the last word: letting go off
// the ground clears dragValid and no panel is made.
void PanelStampingModeInteractionHandler::drag(Tulm::PickContext& context) {
    dragValid = groundPoint(context.ray(), &dragPoint);
}

void PanelStampingModeInteractionHandler::update() {
    // The drag's end lasts this frame only; the base would fold it into the held state.
    const bool ended = (flags & RELEASED) != 0;
    InteractionHandler::update();
    // dragValid stays true after a drag, so the end-of-drag bit is what limits a drag to one
    // panel.
    if (!dragValid || !ended || !isLive()) {
        return;
    }
    Layer* layer = targetLayer();
    if (!layer) {
        return;
    }
    Item* panel = ItemAction::CreateItem(layer, typeid(InfoPanelARItem), ItemType::InfoPanel, "", true);
    if (!panel) {
        return;
    }
    // Sets every pending-update bit, so the new panel starts with all its updates outstanding.
    panel->pendingFlags = 0xFFFFFFFFu;
    // On the ground plane at height 0, whatever the floor's elevation.
    panel->setPosition(double3(dragPoint.x, 0.0, dragPoint.z));
}

void PanelStampingModeInteractionHandler::accept(Tulm::SceneVisitor& visitor, float) {
    if (!isPlacing()) {
        return;
    }
    Tulm::Node* node = visitor.drawList();
    // The cast is made only after the node reports the draw list type; another kind of node ends
    // the drawing here.
    auto* list = node && node->getType() == Tulm::DRAW_LIST ? static_cast<Tulm::DrawList*>(node) : nullptr;
    Tulm::Screen* screen = visitor.screen();
    if (!list || !screen) {
        return;
    }
    const bool dragging = (flags & kDragStates) != 0;
    if (dragValid && dragging) {
        drawMark(*list, targetLayer(), hoverPoint, true);
    } else if (hoverValid && (flags & HOVER_STATES)) {
        drawMark(*list, targetLayer(), hoverPoint, false);
    }
}

void PanelStampingModeInteractionHandler::drawMark(Tulm::DrawList& list, const Layer* layer, const double3& point,
                                                   bool dragging) const {
    // The mark pushes the camera-relative transform itself: an attached screen would move it twice.
    DrawModeCursor(list, layer, point, dragging);
}

} // namespace Tulm::Studio::IntegrationUI
