/*
 * Runs the labeling pointer mode in two steps: the pointer callbacks project the pick ray onto the
 * ground and store the point with a validity flag, and accept() draws from the stored points and
 * makes the label. A valid drag takes precedence over hovering. The label is created in accept()
 * on the released state, not in the release callback.
 */
#include "studio/editing/LabelingModeInteractionHandler.h"

#include "studio/editing/AnnotationAction.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/ToolRules.h"
#include "studio/document/AnnotationItem.h"
#include "studio/document/ColorRGBA8.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Input/InputHandler.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

namespace Tulm::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;
using Style = Tulm::DrawListStyle;

namespace {

// RELEASED belongs to the drag states, so dragging() still holds on the frame of the release;
// without it accept() would skip its drag branch and make no label.
constexpr uint64_t DragStates =
    Tulm::InteractableNode::PRESSED | Tulm::InteractableNode::DRAGGED | Tulm::InteractableNode::HELD |
    Tulm::InteractableNode::RELEASED;
constexpr uint64_t PointerStates = Tulm::InteractableNode::HOVER_ENTERED | Tulm::InteractableNode::HOVER_MOVED |
                                   Tulm::InteractableNode::HOVERING | Tulm::InteractableNode::HOVER_LEFT;

// The layer's colour, opaque, lightened by `lighten` of full scale.
uint32_t cursorColor(const Layer& layer, float lighten) {
    return offsetRGBA8(toRGBA8(layer.color.x, layer.color.y, layer.color.z), lighten);
}

} // namespace

LabelingModeInteractionHandler::LabelingModeInteractionHandler(Tulm::Context* context)
    : InteractionHandler(context) {
    enabled = [context] { return IsToolModeLive(context, Tool::ObjectLabeling); };
}

LabelingModeInteractionHandler::~LabelingModeInteractionHandler() = default;

bool LabelingModeInteractionHandler::dragging() const {
    return (flags & DragStates) != 0;
}

void LabelingModeInteractionHandler::hover(Tulm::PickContext& context) {
    hoverValid = groundPoint(context.ray(), &hoverPoint);
}

void LabelingModeInteractionHandler::drag(Tulm::PickContext& context) {
    dragValid = groundPoint(context.ray(), &dragPoint);
}

void LabelingModeInteractionHandler::accept(Tulm::SceneVisitor& visitor, float) {
    GlobalContext* global = GlobalContext::Instance();
    Project* project = global->project;
    Stage* stage = project ? project->selection().currentStage() : nullptr;
    Tulm::Screen* screen = visitor.screen();
    if (global->interactionMode != Tool::ObjectLabeling || !stage || !screen ||
        !(static_cast<const Tulm::InputHandler*>(screen)->flags & Tulm::Screen::POINTER_INSIDE)) {
        return;
    }
    Tulm::Node* node = visitor.drawList();
    // The node's type is checked before the cast. With another kind of node nothing is drawn, but
    // a release still makes its label.
    auto* list = node && node->getType() == Tulm::DRAW_LIST ? static_cast<Tulm::DrawList*>(node) : nullptr;
    // When this is null the cursor is still drawn, but there is no preview and a release makes
    // nothing.
    Layer* layer = stage->findLayerFor(ItemType::Annotation);
    auto draw = [&](const double3& point) {
        if (!list) {
            return;
        }
        // Both push the camera-relative transform themselves: an attach on top would move them twice.
        drawCursor(*list, layer, point);
        if (layer) {
            drawPreview(*list, *layer, point);
        }
    };
    if (dragValid && dragging()) {
        draw(dragPoint);
        if ((flags & RELEASED) && layer) {
            // The label is placed at height zero and unrotated: (1, 0, 0, 0) is the identity
            // quaternion, w first.
            AnnotationAction::CreateAtPoint(layer, double3(dragPoint.x, 0.0, dragPoint.z),
                                            filament::math::quat(1.0f, 0.0f, 0.0f, 0.0f));
        }
        return;
    }
    if (hoverValid && (flags & PointerStates)) {
        draw(hoverPoint);
    }
}

void LabelingModeInteractionHandler::drawCursor(Tulm::DrawList& list, const Layer* layer, const double3& point) const {
    DrawModeCursor(list, layer, point, dragging());
}

void LabelingModeInteractionHandler::drawPreview(Tulm::DrawList& list, const Layer& layer,
                                                 const double3& point) const {
    // Each push below adds its count to the scope; a new push has to do the same to be counted.
    Tulm::DrawList::Scope scope = list.scope();
    list.setSpaceDomain(Tulm::DrawList::WORLD);
    scope.transforms += list.pushCameraTransform();
    list.setBatch(3);
    const uint32_t c = cursorColor(layer, dragging() ? 0.15f : 0.30f);
    scope.styles += list.pushStyleInt(Style::SHAPE_FLAGS, Style::DRAW_OUTLINE);
    scope.styles += list.pushStyleFloat(Style::LINE_WIDTH, 0.5f);
    // Keeps the colour bytes and replaces the top byte, alpha, with 63 of 255: 0xFF804020 becomes
    // 0x3F804020.
    scope.styles += list.pushStyleColor(Style::LINE_COLOR, (c & 0x00FFFFFFu) | 63u << 24);
    const Project* project = GlobalContext::Instance()->project;
    const AnnotationItem* model = project ? AnnotationAction::CurrentTemplate(*project) : nullptr;
    mat4 box;
    if (model) {
        const Box local = model->contentBounds();
        // Maps the cube from -1 to 1 onto the template's bounds, with half extents on the diagonal
        // and the centre in the last column. A half extent of 0.75 and a centre of 0.75 in y give
        // a box from 0 to 1.5.
        mat4 unit;
        unit[0][0] = local.halfExtent.x;
        unit[1][1] = local.halfExtent.y;
        unit[2][2] = local.halfExtent.z;
        unit[3] = double4(local.center, 1.0);
        // Read right to left: the bounds are placed by the template's own world transform, then
        // shifted by the pointer's x and z, with no change in height.
        box = mat4::translation(double3(point.x, 0.0, point.z)) * model->getWorldTransform() * unit;
    } else {
        // Without a template the box is a cube of side 1, raised by half its height so that it
        // stands on the point.
        box[0][0] = box[1][1] = box[2][2] = 0.5;
        box[3] = double4(point + double3(0.0, 0.5, 0.0), 1.0);
    }
    list.addOrientedBox(box);
}

} // namespace Tulm::Studio::IntegrationUI
