/*
 * Turns pointer events over the current stage's plane into selection, drawing and dragging on the
 * plan. pick intersects the ray with that plane and stores the point, and for tools 0 and 6 the
 * element hit, in the hover, drag or tap channel. process then rebuilds the view records and the
 * selection, settles the snapped point and delta, looks for targets and moves what is dragged.
 * Drags restart from copies taken at their first use, so the delta is the whole movement since the
 * start, and those copies also allow a drag to be taken back.
 */
#include "studio/plan/PlanDelegator.h"

#include "studio/commands/CommandPlanShapeConfirmOrCancel.h"
#include "studio/core/ActionSupport.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/Preference.h"
#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"
#include "studio/editing/CommandModeChange.h"
#include "studio/editing/PickRayPlane.h"
#include "studio/plan/PlanPicking.h"

#include "Tulm/Core/PointerHash.h"

#include "Tulm/Plan/StateHandler.h"
#include "Tulm/Plan/ViewPass.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/PickVisitor.h"

namespace Tulm::Studio::IntegrationUI {

using filament::math::double3;
using Tulm::Plan::Object;
using Tulm::PickEvent;
namespace FeatureType = Tulm::Impl::FeatureType;

namespace {

// gather skips layers whose layerType is none of these three.
constexpr int32_t kShapeLayer = 3;
constexpr int32_t kSymbolLayer = 4;
constexpr int32_t kRouteLayer = 5;

// The accepted range has to match the previews array, which preview() indexes with the tool number
// minus one.
bool isDrawingTool(int32_t tool) {
    return tool >= 1 && tool <= 5;
}

// Adds the delta to both end vertices of the shape's edge; an edge it does not have changes nothing.
void moveSegment(Tulm::Plan::Shape& shape, int segment, const double3& delta) {
    int a = 0, b = 0;
    if (!shape.segmentIndices(segment, a, b)) {
        return;
    }
    shape.vertex(a) += delta;
    // An edge that starts and ends at the same vertex would otherwise move by twice the delta.
    if (b != a) {
        shape.vertex(b) += delta;
    }
    shape.flags |= Object::CHANGED;
}

} // namespace

PlanDelegator::DrawingState::DrawingState(PlanDelegator* owner) : owner(owner) {
    for (Tulm::Plan::Shape& shape : previews) {
        shape.feature.featureType = FeatureType::Lines;
    }
}

// Tools outside 1 to 5 have no preview shape and give null, so callers must test the result.
Tulm::Plan::Shape* PlanDelegator::DrawingState::preview(int32_t forTool) {
    return isDrawingTool(forTool) ? &previews[size_t(forTool - 1)] : nullptr;
}

// process calls this with the editor's current mode, while the tool field still holds the previous
// one. An unfinished drawing is cancelled through the command manager, which makes it undoable; an
// empty preview leaves no command behind.
void PlanDelegator::DrawingState::switchTool(int32_t newTool) {
    if (newTool == tool) {
        return;
    }
    Tulm::Plan::Shape* old = preview(tool);
    if (old && old->vertexCount() > 0) {
        CommandManager& manager = MapCommands();
        CommandGroup group(manager, nullptr, nullptr);
        // redo is called here to carry out the cancellation, so push alone must not be relied on
        // for it.
        manager.push<CommandPlanShapeCancel>(old)->redo();
        // Recorded over the editor's tool, so that one undo brings the drawing and its tool back together.
        manager.push<CommandModeChange>(tool, newTool);
    }
    tool = newTool;
    if (tool == 7) {
        const Project* project = owner->context ? owner->context->project : nullptr;
        // The preview borrows a pointer to the project's label instead of copying the text, so it
        // must be renewed or cleared when the project changes.
        labelPreview.text = project ? &project->label : nullptr;
    }
}

// Empties the shapes but leaves their featureType, which the constructor sets once to Lines.
void PlanDelegator::DrawingState::clearPreviews() {
    for (Tulm::Plan::Shape& shape : previews) {
        shape.feature.vertices.clear();
        shape.feature.indices.clear();
        shape.feature.segments.clear();
        shape.links.clear();
        shape.centroid = double3(0.0);
        shape.flags |= Object::CHANGED;
    }
}

// clones points into the plan and is null without one; the lookups test for that, and the clone
// methods test plan before they insert.
PlanDelegator::PlanDelegator(Tulm::Plan::Plan* plan)
    : DelegatorImpl(plan), context(GlobalContext::Instance()), clones(plan ? &plan->clones : nullptr),
      drawing(this), jointLinks(16) {
    jointLinks.max_load_factor(0.5f);
}

// Has to agree with JointLinkEqual, which accepts swapped pairs: equal keys must hash alike.
// Sorting the two addresses first makes (a, b) and (b, a) give the same value.
size_t PlanDelegator::JointLinkHash::operator()(const JointLink& link) const {
    // Either order of the pair is the same joint.
    const auto a = reinterpret_cast<uintptr_t>(link.first), b = reinterpret_cast<uintptr_t>(link.second);
    // Without the shift, a pair holding the same pointer twice would XOR two equal hashes to zero.
    return PointerHash()(reinterpret_cast<const void*>(std::min(a, b))) ^
           (PointerHash()(reinterpret_cast<const void*>(std::max(a, b))) << 1);
}

bool PlanDelegator::JointLinkEqual::operator()(const JointLink& a, const JointLink& b) const {
    return (a.first == b.first && a.second == b.second) || (a.first == b.second && a.second == b.first);
}

PlanDelegator::~PlanDelegator() = default;

Tulm::Plan::ViewRecord* PlanDelegator::viewRecordOf(Tulm::Plan::Plan* plan, const Tulm::Screen* screen) {
    return plan && screen ? plan->viewRecord(screen) : nullptr;
}

void PlanDelegator::reset() {
    DelegatorImpl::reset();
    // Whatever the channels hold belongs to the project that is going: nothing may point into it afterwards.
    for (Channel* channel : {&focus, &drag, &hover, &tap}) {
        channel->reset();
    }
    selected.clear();
    drawing.clearPreviews();
    // The text points into the project's label, so it is dropped with the project. The tool field
    // is left alone, which is why process sets the pointer again for tool 7 instead of relying on
    // switchTool.
    drawing.labelPreview.text = nullptr;
    drawing.labelPreview.anchor.clear();
    drawing.nodePreview.anchor.clear();
}

// Writes the state saved in each copy back over its original, which undoes the movement of a drag.
// The entries stay in the map.
void PlanDelegator::restoreDragged() {
    if (!clones) {
        return;
    }
    for (auto it = clones->begin(); it != clones->end(); ++it) {
        // Only the items' objects: a copy of a copy goes with the pool.
        const Object* source = it->first;
        // A drag with the command key also stores copies as keys, and those are passed over here.
        if (ownerItem(source)) {
            const_cast<Object*>(source)->assign(*it->second);
        }
    }
}

// Looks up without creating, so a null result means the object has not been cloned.
Object* PlanDelegator::existingCopy(const Object* object) const {
    if (!clones || !object) {
        return nullptr;
    }
    auto found = clones->find(object);
    return found == clones->end() ? nullptr : found->second;
}

// Follows the map twice: object to its saved state, then saved state to the moving duplicate that
// moveSelection makes while the command key is held. If the first step finds nothing, the second
// receives null and returns null.
Object* PlanDelegator::duplicateOf(const Object* object) const {
    return existingCopy(existingCopy(object));
}

// An object that is neither shape, label nor node is taken as an edge; cloneGraphEdge's null test
// covers the case where it is not one.
Object* PlanDelegator::cloneOf(Object* object) {
    if (!object) {
        return nullptr;
    }
    if (Tulm::Plan::Shape* shape = object->asShape()) {
        return cloneShape(shape);
    }
    if (Tulm::Plan::Label* label = object->asLabel()) {
        return cloneLabel(label);
    }
    if (Tulm::Plan::GraphNode* node = object->asGraphNode()) {
        return cloneGraphNode(node);
    }
    return cloneGraphEdge(object->asGraphEdge());
}

// The first call saves the shape's state, and later calls return that same copy without refreshing
// it. It therefore has to run before the shape is first moved, or the moved state would become the
// starting point.
Tulm::Plan::Shape* PlanDelegator::cloneShape(Tulm::Plan::Shape* shape) {
    if (!shape || !plan) {
        return nullptr;
    }
    if (Object* copy = existingCopy(shape)) {
        return copy->asShape();
    }
    Tulm::Plan::Shape* copy = plan->clonePool.make<Tulm::Plan::Shape>(Object::KIND_SHAPE);
    copy->assign(*shape);
    clones->emplace(shape, copy);
    return copy;
}

Tulm::Plan::Label* PlanDelegator::cloneLabel(Tulm::Plan::Label* label) {
    if (!label || !plan) {
        return nullptr;
    }
    if (Object* copy = existingCopy(label)) {
        return copy->asLabel();
    }
    Tulm::Plan::Label* copy = plan->clonePool.make<Tulm::Plan::Label>(Object::KIND_LABEL);
    // A label's text is held by pointer, so this comes before assign; keep the order.
    copy->makeOwnText();
    copy->assign(*label);
    clones->emplace(label, copy);
    return copy;
}

// Follows the same save-once rule as cloneShape, so during a drag the copy still gives the node's
// starting position.
Tulm::Plan::GraphNode* PlanDelegator::cloneGraphNode(Tulm::Plan::GraphNode* node) {
    if (!node || !plan) {
        return nullptr;
    }
    if (Object* copy = existingCopy(node)) {
        return copy->asGraphNode();
    }
    Tulm::Plan::GraphNode* copy = plan->clonePool.make<Tulm::Plan::GraphNode>(Object::KIND_GRAPH_NODE);
    copy->assign(*node);
    clones->emplace(node, copy);
    return copy;
}

Tulm::Plan::GraphEdge* PlanDelegator::cloneGraphEdge(Tulm::Plan::GraphEdge* edge) {
    if (!edge || !plan) {
        return nullptr;
    }
    if (Object* copy = existingCopy(edge)) {
        return copy->asGraphEdge();
    }
    Tulm::Plan::GraphEdge* copy = plan->clonePool.make<Tulm::Plan::GraphEdge>(Object::KIND_GRAPH_EDGE);
    copy->assign(*edge);
    clones->emplace(edge, copy);
    return copy;
}

// Clears and refills the view records and adds to the selection, which process must have emptied
// beforehand or objects would be entered again.
void PlanDelegator::gather(const std::vector<Tulm::Plan::ViewPass>& passes) {
    // Pairs a record with its pass so that the lookup is done once per pass and not once per
    // object. The pointers lead into the passes argument and are good for this call.
    struct Shown {
        Tulm::Plan::ViewRecord* record;
        const Tulm::Plan::ViewPass* pass;
    };
    std::vector<Shown> shown;
    shown.reserve(passes.size());
    for (const Tulm::Plan::ViewPass& pass : passes) {
        if (Tulm::Plan::ViewRecord* record = plan->viewRecord(pass.screen)) {
            record->clear();
            shown.push_back({record, &pass});
        }
    }
    Project& project = *context->project;
    const Stage* current = project.selection().currentStage();
    // With the lock on, stages other than the current one are skipped entirely, so their objects
    // are neither drawn nor counted as selected.
    const bool stageLock = context->GetFlag("stage.lock", false);
    const Preference* preference = context->preference.get();
    for (Stage* stage : project.stages) {
        if (!stage->isVisibleInHierarchy() || !stage->isPresent() || (stageLock && stage != current)) {
            continue;
        }
        const double elevation = double(stage->elevation);
        for (Layer* layer : stage->layers) {
            const int32_t type = layer->layerType;
            if ((type != kShapeLayer && type != kSymbolLayer && type != kRouteLayer) || !layer->isVisible() ||
                !layer->isPresent()) {
                continue;
            }
            // A layer type hidden by preference is kept out of the views, yet its objects are
            // still refreshed and still join the selection.
            const bool visible = !preference || preference->isLayerVisible(type);
            for (Item* item : layer->items) {
                Object* object = item->getPlanObject();
                if (!object) {
                    continue;
                }
                // The elevation is set first so that refresh and the frustum test below work with
                // the stage's present height.
                object->setElevation(elevation);
                object->refresh();
                // Independent of the frustum test, so a selected object outside the view still
                // moves with the rest.
                if (object->flags & Object::SELECTED) {
                    selected.addObject(object);
                }
                if (visible) {
                    for (const Shown& s : shown) {
                        if (object->isVisible(s.pass->frustum)) {
                            s.record->addObject(object);
                        }
                    }
                }
            }
        }
    }
}

// Sets handled when the snapping has settled the movement; process otherwise computes the plain
// delta itself. For tools 0 and 6 this applies while shift is held during a drag.
void PlanDelegator::constrain(Channel& channel, bool& handled) {
    const int32_t tool = context->interactionMode;
    const Tulm::Plan::StateHandler* state = stateHandler();
    const bool shift = state && state->shiftHeld;
    Snapshot& current = channel.current();
    PlanPicking::InteractionContext ic{this, &channel};
    switch (tool) {
    case 2:
    case 3:
    case 4: PlanPicking::constrainCornerDrawing(ic, drawing.preview(tool), shift); break;
    case 1:
    case 5: PlanPicking::constrainPolylineDrawing(ic, drawing.preview(tool), shift); break;
    case 0:
    case 6: {
        if (!shift || !channel.primary.object || !drag.primary.hasElement()) {
            break;
        }
        if (tool == 6) {
            // Measured against the saved copy because the live shape has already been moved by
            // earlier calls.
            Tulm::Plan::Shape* copy = cloneShape(channel.primary.shape);
            if (!copy) {
                break;
            }
            if (channel.primary.vertex >= 0) {
                PlanPicking::snapVertexDrag(ic, *copy);
                // With a snap, the delta brings the vertex exactly onto the point; without one, it
                // follows the pointer from where it was grabbed. For a vertex at 2 grabbed at 2.1
                // and a point at 5, that is 3 or 2.9.
                current.delta = ic.handled ? current.snapPoint - copy->vertex(channel.primary.vertex)
                                           : current.snapPoint - channel.first().hitPoint;
                // Set in both cases, since process would otherwise overwrite the delta and reset
                // the edit state.
                ic.handled = true;
                channel.edit.active = true;
            } else if (channel.primary.segment >= 0) {
                PlanPicking::constrainSegmentDrag(ic, *copy);
                if (ic.handled) {
                    current.delta = current.snapPoint - PlanPicking::segmentMidpoint(*copy, channel.primary.segment);
                }
            }
        } else if (Object* copy = cloneOf(channel.primary.object)) {
            const double3 start = copy->position();
            PlanPicking::constrainObjectDrag(ic, start);
            if (ic.handled) {
                current.delta = current.snapPoint - start;
            }
        }
        break;
    }
    default: break;
    }
    handled = ic.handled;
}

// Runs after process has moved pointerPoint to the snapped point. A target found during a drag
// replaces the delta, so the movement has to be applied afterwards.
void PlanDelegator::findTargets(Channel& channel) {
    const int32_t tool = context->interactionMode;
    const Selection& selection = context->project->selection();
    Snapshot& current = channel.current();
    PlanPicking::TargetContext tc{this, &channel, &current.pick, selection.currentStage(), selection.currentLayer()};
    Tulm::Plan::ViewRecord* view = viewRecordOf(plan, current.pick.screen);
    const Tulm::Plan::StateHandler* state = stateHandler();
    const bool alt = state && state->altHeld;
    if (drag.primary.hasElement()) {
        // A node looks for a target when it is the sole selected object; in a larger selection it
        // simply moves along.
        if (tool == 0 && channel.primary.node && selected.objects.size() == 1) {
            if (PlanPicking::findGraphTarget(tc, view, channel.primary.node)) {
                // The live node may already have moved, so the distance is taken from its saved
                // starting position.
                current.delta = current.pointerPoint - cloneGraphNode(channel.primary.node)->position();
            }
        } else if (tool == 6 && !alt && channel.primary.vertex >= 0 && channel.primary.shape) {
            if (PlanPicking::findVertexDragTarget(tc, view)) {
                current.delta =
                    current.pointerPoint - cloneShape(channel.primary.shape)->vertex(channel.primary.vertex);
            }
        }
    }
    // Drawing tools look for targets whether or not a drag is under way.
    switch (tool) {
    case 1: PlanPicking::findShapeDrawingTarget(tc, view, drawing.preview(1)); break;
    case 2:
    case 3:
    case 4: PlanPicking::findCornerDrawingTarget(tc, view); break;
    case 5: PlanPicking::findGraphTarget(tc, view, &drawing.nodePreview); break;
    case 7: PlanPicking::findPOITarget(tc, view); break;
    default: break;
    }
}

// Puts each object back to its saved state and then applies the full delta. From 10, deltas of 2
// and then 3 give 12 and then 13; adding to the previous result would give 15.
void PlanDelegator::moveSelection(const double3& delta, bool command) {
    int kinds = 0;
    // Each comparison adds 0 or 1, so kinds counts the different kinds selected, not the objects.
    kinds += !selected.shapes.empty();
    kinds += !selected.labels.empty();
    kinds += !selected.graphNodes.empty();
    kinds += !selected.graphEdges.empty();
    for (Object* object : selected.objects) {
        if (kinds >= 2) {
            // In a mixed selection an anchored label or node follows its anchor's target.
            const Tulm::Plan::Label* label = object->asLabel();
            const Tulm::Plan::GraphNode* node = object->asGraphNode();
            if ((label && label->anchor.isSet()) || (node && node->anchor.isSet())) {
                continue;
            }
        }
        Object* copy = cloneOf(object);
        if (!copy) {
            continue;
        }
        object->assign(*copy);
        Object* moving = object;
        // With the command key the original stays at its starting state and a copy of the copy
        // moves instead; duplicateOf finds it again.
        if (command) {
            moving = cloneOf(copy);
            // cloneOf may return the duplicate from an earlier call, already translated, so it is
            // reset before moving.
            moving->assign(*copy);
        }
        moving->translate(delta);
    }
}

// A vertex takes precedence over a segment. As in moveSelection, the shape is restored from its
// copy first so that repeated calls do not add up.
void PlanDelegator::moveShapeElement(Channel& channel, const double3& delta) {
    Tulm::Plan::Shape* shape = channel.primary.shape;
    Tulm::Plan::Shape* copy = cloneShape(shape);
    if (!shape || !copy) {
        return;
    }
    if (channel.primary.vertex >= 0) {
        shape->assign(*copy);
        if (channel.primary.vertex < shape->vertexCount()) {
            shape->vertex(channel.primary.vertex) += delta;
        }
        // Set even if the index is out of range, because assign has just rewritten the shape.
        shape->flags |= Object::CHANGED;
    } else if (channel.primary.segment >= 0) {
        shape->assign(*copy);
        moveSegment(*shape, channel.primary.segment, delta);
    }
}

// The order matters: gather fills the selection that moveSelection walks, constrain settles the
// snapped point that findTargets starts from, and the movement comes last because both may change
// the delta. Without a current stage and layer it stops with the selection empty.
void PlanDelegator::process(const std::vector<Tulm::Plan::ViewPass>& passes) {
    DelegatorImpl::process(passes);
    Channel& channel = activeChannel();
    selected.clear();
    Project* project = context ? context->project : nullptr;
    const Selection* selection = project ? &project->selection() : nullptr;
    if (!selection || !selection->currentStage() || !selection->currentLayer()) {
        return;
    }
    gather(passes);
    // Comes before the gesture test, so a tool change takes effect without any pointer activity.
    drawing.switchTool(context->interactionMode);
    if (drawing.tool == 7) {
        // The project may have changed under the tool: the preview follows the open one.
        drawing.labelPreview.text = &project->label;
    }
    if (!gesture.anyGesture) {
        return;
    }
    Snapshot& current = channel.current();
    channel.edit.constraints = 0;
    bool handled = false;
    constrain(channel, handled);
    if (!handled) {
        // Ends an edit that a constraint had started, for example once shift is released.
        if (channel.edit.active) {
            channel.edit.reset();
        }
        // Measured from the gesture's first hit, not from the previous event, as the restoring
        // moves require.
        current.delta = current.hitPoint - channel.first().hitPoint;
    }
    if (current.hitPoint != current.snapPoint) {
        // Aims the pick at the snapped point so that the target search looks there and not under
        // the raw pointer.
        current.pick.record = current.pick.record.aimAt(current.snapPoint);
    }
    current.pointerPoint = current.snapPoint;
    findTargets(channel);
    const int32_t tool = context->interactionMode;
    const Tulm::Plan::StateHandler* state = stateHandler();
    if (drag.primary.hasElement()) {
        if (tool == 0) {
            moveSelection(current.delta, state && state->commandHeld);
        } else if (tool == 6 && !(state && state->altHeld)) {
            moveShapeElement(channel, current.delta);
        }
    }
}

// Chooses one channel from the event bits, hover before press before tap. Tools 1 to 5 and 7
// return true once the ray meets the stage's plane; tools 0 and 6 store what they find in the
// channel and return false, except during a rectangle selection.
bool PlanDelegator::pick(Tulm::PickQuery& query, const filament::math::mat4*, float* distance) {
    const uint32_t bits = query.eventBits;
    Channel* channel = (bits & PickEvent::HOVER_GROUP)   ? &hover
                       : (bits & PickEvent::PRESS_GROUP) ? &drag
                       : (bits & PickEvent::TAP)         ? &tap
                                                         : nullptr;
    Tulm::Plan::ViewRecord* view = query.context ? viewRecordOf(plan, query.context->screen) : nullptr;
    if (!channel || !view) {
        return false;
    }
    Project* project = context ? context->project : nullptr;
    const Selection* selection = project ? &project->selection() : nullptr;
    const Stage* stage = selection ? selection->currentStage() : nullptr;
    if (!stage || !selection->currentLayer()) {
        return false;
    }
    const Tulm::PickRay& ray = query.context->ray();
    double3 hit;
    // The plane is horizontal at the current stage's elevation. A ray that misses it leaves the
    // channel as it was.
    if (!IntersectPickRayWithPlane(ray, double3(0.0, double(stage->elevation), 0.0), double3(0.0, 1.0, 0.0), &hit)) {
        return false;
    }
    // All points start out equal; process works out the snapped point and the delta later.
    Snapshot& incoming = channel->incoming();
    incoming.hitPoint = hit;
    incoming.rawPoint = hit;
    incoming.snapPoint = hit;
    incoming.pointerPoint = hit;
    incoming.delta = double3(0.0);
    if (distance) {
        *distance = float(length(hit - ray.worldNear));
    }
    // With the layer lock on, the filter carries the current layer; otherwise that field is null.
    const PlanPicking::PickFilter filter{nullptr, context->GetFlag("layer.lock", false) ? selection->currentLayer()
                                                                                       : nullptr,
                                         nullptr};
    const int32_t tool = context->interactionMode;
    const Tulm::Plan::StateHandler* state = stateHandler();
    if (tool > 7) {
        return false;
    }
    if (tool != 0 && tool != 6) {
        return true;
    }
    const Tulm::PickContext& pickRecord = *query.context;
    if (tool == 0) {
        if (state && state->isRectSelecting()) {
            return true;
        }
        const bool alt = state && state->isAltHeld();
        auto pickInto = [&](Channel& into) {
            alt ? PlanPicking::pickElements(into, into.primary, pickRecord, view, filter)
                : PlanPicking::pickObjects(into, into.primary, pickRecord, view, filter);
        };
        if (bits & PickEvent::TAP) {
            // Alt switches taps and hovering from whole objects to their elements.
            pickInto(tap);
        } else if ((bits & PickEvent::HOVER_GROUP) && !drag.primary.hasElement()) {
            // Skipped while something is dragged, so the hover target is not searched anew during
            // a drag.
            pickInto(hover);
        } else if (bits & PickEvent::PRESS) {
            // A drag only takes hold of an object that is already selected.
            PlanPicking::pickObjects(drag, drag.primary, pickRecord, &selected, filter);
        }
        return false;
    }
    // A tap picks nothing with tool 6. Other events of the press group update the drag channel's
    // points but keep the element found at the press itself.
    if (bits & PickEvent::HOVER_GROUP) {
        PlanPicking::pickShapeElements(hover, hover.primary, pickRecord, view, filter);
    } else if (bits & PickEvent::PRESS) {
        PlanPicking::pickShapeElements(drag, drag.primary, pickRecord, view, filter);
    }
    return false;
}

} // namespace Tulm::Studio::IntegrationUI
