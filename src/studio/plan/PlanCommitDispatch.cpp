// The editor delegator's finish: the commit dispatch that turns the frame's finished gesture into the committer's
// entries, lets the current drawing tool add a point or confirm, acts on the cancel request and empties the
// working copies after a drag.
#include "studio/plan/PlanDelegator.h"

#include "studio/core/ActionSupport.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/plan/PlanCommiterEntries.h"
#include "studio/plan/ShapeTemplates.h"

#include "Tulm/Plan/StateHandler.h"

namespace Tulm::Studio::IntegrationUI {

// Runs at the end of a plan view frame and decides what the gesture leaves behind in the document.
// An ended drag goes through commitDrag, where the interaction mode and the modifier keys pick one
// committer entry; dragState5 puts the dragged objects back instead. The drawing entries come next
// whether or not a drag ended, because a confirm request can finish a drawing without a click. The
// cancel request follows them, and the working copies are emptied near the end. Both functions
// build their own record from the active channel and the current stage and layer, so finish checks
// that these exist before it calls commitDrag.
void PlanDelegator::commitDrag() {
    Project* project = context->project;
    Selection& selection = project->selection();
    Channel& channel = activeChannel();
    PlanCommiter::Record record{this, &channel, &MapCommands(), &drawing, selection.currentStage(),
                                selection.currentLayer()};
    const Tulm::Plan::StateHandler* state = stateHandler();
    // Without a state handler both keys count as not held, so the gesture is taken as a plain
    // move.
    const bool alt = state && state->altHeld;
    const bool command = state && state->commandHeld;
    const Target& target = channel.primary;
    const filament::math::double3 delta = channel.current().delta;
    // Only branches that drag something set moving. Cloning, rectangle selection and vertex
    // insertion or removal leave it false, so their outcome does not trigger restoreDragged().
    bool moving = false;
    bool recorded = false;
    switch (context->interactionMode) {
    case 7: PlanCommiter::stampPOI(record, record.pointer()); break;
    case 6:
        if (!alt) {
            moving = true;
            // A vertex wins over a segment. With neither, nothing is recorded and the drag is put
            // back below.
            if (target.vertex >= 0) {
                recorded = PlanCommiter::translateVertex(record, target.shape, target.vertex, delta);
            } else if (target.segment >= 0) {
                recorded = PlanCommiter::translateEdge(record, target.shape, target.segment, delta);
            }
        } else if (target.shape && target.shape == hover.primary.shape) {
            // With Alt the press and the hover must be on the same shape, and the index comes from
            // the hover: releasing over another shape changes nothing.
            if (hover.primary.vertex >= 0) {
                PlanCommiter::removeVertex(record, target.shape, hover.primary.vertex);
            } else if (hover.primary.segment >= 0) {
                PlanCommiter::insertVertex(record, target.shape, hover.primary.segment, hover.current().rawPoint);
            }
        }
        break;
    case 0:
        // Tested before the modifier keys, so holding Ctrl while a rectangle is drawn does not
        // clone.
        if (state && state->isRectSelecting()) {
            PlanCommiter::selectInRect(record, viewRecordOf(plan, channel.current().pick.screen));
        } else if (command) {
            if (target.shape || target.label) {
                PlanCommiter::cloneObjects(record, selected);
            } else if (target.node) {
                moving = true;
                recorded = PlanCommiter::moveGraphNode(record, target.node, selected, delta);
            }
        } else {
            moving = true;
            if (target.node) {
                recorded = PlanCommiter::moveGraphNode(record, target.node, selected, delta);
            } else if (target.edge) {
                recorded = PlanCommiter::moveGraphEdge(record, target.edge, selected, delta);
            } else {
                // Also reached with no target at all; with an empty selection moveObjects returns
                // false and the drag is put back.
                recorded = PlanCommiter::moveObjects(record, selected, delta);
            }
        }
        break;
    default: break;
    }
    // A drag that recorded nothing (too short, or onto nothing to commit) leaves the document as it found it.
    if (moving && !recorded) {
        restoreDragged();
    }
}

void PlanDelegator::finish() {
    Project* project = context ? context->project : nullptr;
    const Selection* selection = project ? &project->selection() : nullptr;
    const bool ended = gesture.dragEnded || gesture.dragState5;
    if (plan && selection && selection->currentStage() && selection->currentLayer()) {
        if (gesture.dragEnded) {
            commitDrag();
        } else if (gesture.dragState5) {
            restoreDragged();
        }
        Channel& channel = activeChannel();
        PlanCommiter::Record record{this,       &channel, &MapCommands(), &drawing, selection->currentStage(),
                                    selection->currentLayer()};
        // The preview follows drawing.tool while the switch follows interactionMode; these are two
        // separate values.
        Tulm::Plan::Shape* preview = drawing.preview(drawing.tool);
        switch (context->interactionMode) {
        case 1: PlanCommiter::drawShape(record, preview, record.pointer()); break;
        case 2:
        case 3: PlanCommiter::drawPrimitive(record, preview, record.pointer()); break;
        case 4: {
            ShapeTemplates& templates = ShapeTemplates::instance();
            PlanCommiter::drawTemplate(record, preview, record.pointer(), templates.current(), templates.fillOptions,
                                       &templates.refusal);
            break;
        }
        case 5: PlanCommiter::drawGraph(record, preview, record.pointer()); break;
        default: break;
        }
        const Tulm::Plan::StateHandler* state = stateHandler();
        // Handled after the drawing entries, so a click of the same frame has been processed
        // before its drawing is dropped for mode 0.
        if (state && state->cancelRequested) {
            PlanCommiter::cancelDrawing(record, 0);
        }
    } else if (ended) {
        // Nothing to commit into: a drag's moves go back.
        restoreDragged();
    }
    if (ended && plan) {
        // Comes after the commit and the restore, and only once a drag has ended, so the copies
        // last through the frames of a running drag.
        PlanObjectCopies::clear(*plan);
    }
    DelegatorImpl::finish();
}

} // namespace Tulm::Studio::IntegrationUI
