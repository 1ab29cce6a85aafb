// The overlay of the plan view: everything of the plan one view shows, drawn once per view and frame.
#include "studio/plan/PlanCommiterEntries.h"
#include "studio/plan/PlanDelegator.h"
#include "studio/plan/PlanPicking.h"
#include "studio/plan/PlanRenderer.h"
#include "studio/plan/ShapeTemplates.h"

#include "studio/core/GlobalContext.h"
#include "studio/core/Preference.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"
#include "studio/document/Selection.h"

#include "Tulm/Core/Color.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/ScratchBufferRing.h"
#include "Tulm/Plan/GraphEdge.h"
#include "Tulm/Plan/StateHandler.h"
#include "Tulm/Plan/ViewPass.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tulm::Studio::IntegrationUI {

using filament::math::double2;
using filament::math::double3;
using filament::math::double4;
using Tulm::Plan::Object;
using Options = Tulm::Plan::Renderer::Options;
using S = Tulm::DrawListStyle;

namespace {

// Used in three ways: as the offset that shifts a colour, as the factor that fades one, and as the
// alpha of the guides. A new value changes all three.
constexpr float kBright = 0.33f;
// In window pixels. It is cut from both ends of a joint's line to keep the line off the nodes, and
// it is also the shortest node distance at which a joint is drawn.
constexpr double kJointGap = 24.0;

// A layer item answers with itself and other items with the layer they are in; null and stage
// items give null.
Layer* layerOf(Item* item) {
    if (!item || item->isStage()) {
        return nullptr;
    }
    if (Layer* layer = item->asLayer()) {
        return layer;
    }
    return item->layer();
}

bool usable(const GraphNodeItem* item) {
    // The order matters: isAlive is called only on a non-null item for which
    // ReferenceInfo::dispose returned true.
    return item && ReferenceInfo::dispose(item) && item->isAlive();
}

GraphNodeItem* nodeItemOf(const Object* object) {
    Item* item = ownerItem(object);
    return item ? item->asGraphNodeItem() : nullptr;
}

// Window pixels with depth.
double3 pixelOf(const Tulm::PickRay& ray, const double3& world) {
    const double4 p = ray.windowFromWorld * double4(world, 1.0);
    // The z that remains after the divide is kept because worldFromPixel needs a depth to turn the
    // pixel back into a point.
    return p.xyz / p.w;
}

// The pixel back in the world: through the camera-relative inverse, then moved by the eye.
double3 worldFromPixel(const Tulm::PickRay& ray, const double3& pixel) {
    const double4 p = ray.relativeFromWindow * double4(pixel, 1.0);
    return p.xyz / p.w + ray.cameraPosition;
}

// The joints of the node's item whose partner names the node back.
template <typename F> void forEachJoint(const Object* node, F&& visit) {
    GraphNodeItem* item = nodeItemOf(node);
    if (!item) {
        return;
    }
    for (const auto& joint : item->joints) {
        const GraphNodeItem::Link link = item->findLink(joint.first);
        // A link that lacks either end is passed over, so the visitor can count on two non-null
        // items; whether they are usable is tested later, in drawJointLink.
        if (link.a && link.b) {
            visit(PlanDelegator::JointLink{link.a, link.b, link.weightAB, link.weightBA});
        }
    }
}

// Exact, with no tolerance: it holds when the pointer was set to the very coordinates of the other
// point, not when it is merely close.
bool samePoint(const double3& a, const double3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

// Later steps paint over earlier ones: unselected objects, the selection, guides, the secondary
// target, then the current tool. The helpers rely on the checks made here and use the context,
// project, current layer and draw list without testing them again.
void PlanDelegator::draw(const Tulm::Plan::ViewPass& pass) {
    DelegatorImpl::draw(pass);
    // Cleared before the early return and for each view, because drawObjects draws the whole set
    // and would otherwise repeat the joints gathered for the view before.
    jointLinks.clear();
    const Project* project = context ? context->project : nullptr;
    // The cast gives null both for a missing renderer and for one of another type, and either ends
    // the drawing here.
    auto* renderer = dynamic_cast<PlanRenderer*>(this->renderer());
    if (!project || !renderer || !renderer->drawList || !project->selection().currentStage() ||
        !project->selection().currentLayer()) {
        return;
    }
    Tulm::Plan::ViewRecord* view = viewRecordOf(plan, pass.screen);
    renderer->pushSmall();
    // Without a record for the screen only the unselected objects are left out; the selection and
    // the tool don't depend on it and are still drawn.
    if (view) {
        drawObjects(*renderer, *view);
    }
    drawSelection(*renderer);
    Channel& channel = activeChannel();
    if (channel.edit.active) {
        drawGuides(*renderer, channel);
    }
    if (channel.secondary.hasElement()) {
        drawSecondary(*renderer, channel);
    }
    drawTool(*renderer, channel);
    // Pairs with pushSmall above, so no return may be put between the two.
    renderer->popSmall();

    Tulm::Scene* scene = pass.screen ? pass.screen->getScene() : nullptr;
    Tulm::SceneVisitor* visitor = scene ? scene->getVisitor() : nullptr;
    // The items' own overlays come after the small style is popped, and go through the scene's
    // visitor, not the plan renderer. Objects without an owner item are skipped.
    if (view && visitor) {
        for (Object* object : view->objects) {
            if (Item* item = ownerItem(object)) {
                item->renderAppendixOverlays(visitor, true, visitor->dt);
            }
        }
    }
}

void PlanDelegator::drawObjects(PlanRenderer& renderer, Tulm::Plan::ViewRecord& view) {
    const int32_t tool = context->interactionMode;
    const Tulm::Plan::StateHandler* state = stateHandler();
    const bool altHeld = state && state->altHeld;

    // Farthest first, so nearer labels cover them.
    const double3 eye = renderer.ray.cameraPosition;
    const double3 axis = renderer.ray.cameraRotation[2].xyz;
    // aux is scratch for the sort, rewritten on each draw. The axis points from the scene back to
    // the eye, so a label 50 units ahead gets -50 and one 10 ahead gets -10; ascending order puts
    // the farther one first.
    for (Tulm::Plan::Label* label : view.labels) {
        label->aux = dot(label->point - eye, axis);
    }
    std::sort(view.labels.begin(), view.labels.end(),
              [](const Tulm::Plan::Label* a, const Tulm::Plan::Label* b) { return a->aux < b->aux; });

    const float preferredAlpha = context->preference ? context->preference->planShapeFillAlpha : 0.1f;
    for (Tulm::Plan::Shape* shape : view.shapes) {
        // Selected objects are skipped in each of these loops because drawSelection draws them
        // afterwards in their own look.
        if (shape->flags & Object::SELECTED) {
            continue;
        }
        Options o;
        // Tool 6 edits vertices, so it trades the fill and the hover highlight for the points.
        // Holding Alt under tool 0 thins the fill to 0.02 whatever the preference says.
        o.fill = tool != 6;
        o.points = tool == 6;
        o.highlight = tool != 6 && (shape->flags & Object::HOVER_MARK);
        o.fillAlpha = tool == 0 && altHeld ? 0.02f : preferredAlpha;
        renderer.pushObjectStyle(*shape);
        renderer.drawShape(*shape, o);
        renderer.popObjectStyle();
    }
    for (Tulm::Plan::GraphEdge* edge : view.graphEdges) {
        if (edge->flags & Object::SELECTED) {
            continue;
        }
        Options o;
        o.points = true;
        o.highlight = edge->flags & Object::HOVER_MARK;
        // The code is 0 for forward only, 1 for backward only and 2 when neither flag is set.
        // Should both be set, forward wins because it is tested first.
        o.arrow = (edge->flags & Object::FORWARD_ONLY) ? 0 : ((edge->flags & Object::BACKWARD_ONLY) ? 1 : 2);
        renderer.pushObjectStyle(*edge);
        renderer.drawEdge(*edge, o);
        renderer.popObjectStyle();
    }
    for (Tulm::Plan::GraphNode* node : view.graphNodes) {
        if (node->flags & Object::SELECTED) {
            continue;
        }
        Options o;
        o.pressed = node->flags & Object::DRAG_MARK;
        o.highlight = node->flags & Object::HOVER_MARK;
        renderer.pushObjectStyle(*node);
        renderer.drawNode(*node, o);
        renderer.popObjectStyle();
        // A joint is met once from each of its nodes, so the links are collected in the set first
        // and drawn after the loop, once for each pair.
        forEachJoint(node, [&](const JointLink& link) { jointLinks.insert(link); });
    }
    for (const JointLink& link : jointLinks) {
        drawJointLink(renderer, link);
    }
    // Labels come last so that they lie over the shapes, edges and nodes, in the order sorted
    // above.
    for (Tulm::Plan::Label* label : view.labels) {
        if (label->flags & Object::SELECTED) {
            continue;
        }
        Options o;
        o.pressed = label->flags & Object::DRAG_MARK;
        o.highlight = label->flags & Object::HOVER_MARK;
        renderer.pushObjectStyle(*label);
        renderer.drawLabel(*label, o);
        renderer.popObjectStyle();
    }
}

// Reads the selected record and not a view's, so the same selection is drawn in every view that
// gets this far.
void PlanDelegator::drawSelection(PlanRenderer& renderer) {
    for (Tulm::Plan::Shape* shape : selected.shapes) {
        renderer.pushObjectStyle(*shape);
        drawSelectedShape(renderer, *shape);
        renderer.popObjectStyle();
    }
    for (Tulm::Plan::GraphEdge* edge : selected.graphEdges) {
        Options o;
        o.points = true;
        o.framed = true;
        renderer.pushObjectStyle(*edge);
        renderer.drawEdge(*edge, o);
        renderer.popObjectStyle();
    }
    for (Tulm::Plan::GraphNode* node : selected.graphNodes) {
        renderer.pushObjectStyle(*node);
        drawSelectedNode(renderer, *node);
        // No set here: a joint between two selected nodes is drawn from both.
        forEachJoint(node, [&](const JointLink& link) { drawJointLink(renderer, link); });
        // Popped only after the joints, which therefore start from the node's style and push their
        // layer's style on top of it.
        renderer.popObjectStyle();
    }
    for (Tulm::Plan::Label* label : selected.labels) {
        renderer.pushObjectStyle(*label);
        drawSelectedLabel(renderer, *label);
        renderer.popObjectStyle();
    }
}

// Shows the axis an active edit runs along. Under tool 6 a vertex takes precedence over a segment;
// under tool 0 each selected object gets a guide of its own.
void PlanDelegator::drawGuides(PlanRenderer& renderer, Channel& channel) {
    const int32_t tool = context->interactionMode;
    Tulm::Plan::Renderer::GuideOptions guide;
    guide.underlayAlpha = kBright;
    guide.lineAlpha = kBright;
    if (tool == 6 && channel.primary.vertex >= 0) {
        renderer.drawSnapGuides(channel.edit.points, channel.edit.snap);
    } else if (tool == 6 && channel.primary.segment >= 0 && channel.primary.shape) {
        // The midpoint comes from the working copy, which keeps the place the segment had when the
        // drag began, so the guide stays put while the live shape moves.
        if (Tulm::Plan::Shape* clone = cloneShape(channel.primary.shape)) {
            guide.flags = 0x9;
            renderer.drawGuide(PlanPicking::segmentMidpoint(*clone, channel.primary.element()), channel.edit.axis,
                               guide);
        }
    } else if (tool == 0) {
        guide.flags = 0x29;
        for (Object* object : selected.objects) {
            // As with the segment, the guide goes through the position before the drag, taken from
            // the working copy.
            if (Object* clone = cloneOf(object)) {
                renderer.drawGuide(clone->position(), channel.edit.axis, guide);
            }
        }
    }
}

// Marks the element a dragged or drawn point would attach to, in the target's own style with a
// shifted line colour.
void PlanDelegator::drawSecondary(PlanRenderer& renderer, const Channel& channel) {
    const Target& target = channel.secondary;
    if (!target.object) {
        return;
    }
    Tulm::DrawList& list = *renderer.drawList;
    renderer.pushObjectStyle(*target.object);
    {
        // The block ends the scope, and with it the line colour, before popObjectStyle runs, so
        // the styles come off in the reverse of the order they went on.
        Tulm::DrawList::Scope scope = list.scope();
        scope.styles += list.pushStyleColor(S::LINE_COLOR, offsetRGBA8(list.style().getColor(S::LINE_COLOR), kBright));
        // The first test that holds decides. A vertex index past the end, such as 4 in a shape of
        // 4 vertices, is not read; the chain goes on to the segment, the node and the edge.
        if (target.shape && target.vertex >= 0 && target.vertex < target.shape->vertexCount()) {
            list.addPoints(&target.shape->vertex(target.vertex), 1);
        } else if (target.shape && target.segment >= 0) {
            double3 ends[2];
            if (target.shape->segmentPoints(target.segment, ends[0], ends[1])) {
                list.addPolyline(ends, 2, false);
            }
        } else if (target.node) {
            list.addPoints(&target.node->point, 1);
        } else if (target.edge && target.edge->hasEnds()) {
            const double3 ends[2] = {target.edge->from->point, target.edge->to->point};
            list.addPolyline(ends, 2, false);
        }
    }
    renderer.popObjectStyle();
}

// Tool 6 marks the element being edited, 0 the rubber band, 7 the label to be placed, and 1 to 5
// their previews; other values draw nothing.
void PlanDelegator::drawTool(PlanRenderer& renderer, Channel& channel) {
    const int32_t tool = context->interactionMode;
    const Tulm::Plan::StateHandler* state = stateHandler();
    const bool altHeld = state && state->altHeld;
    Tulm::DrawList& list = *renderer.drawList;
    if (tool == 6) {
        Tulm::Plan::Shape* shape = channel.primary.shape;
        if (!shape) {
            return;
        }
        renderer.pushObjectStyle(*shape);
        if (altHeld) {
            // The mark needs the pointer over the very shape being edited; hovering another shape
            // shows nothing.
            if (hover.primary.shape == shape) {
                // Where Alt-click would take a vertex out (a cross) or put one in (a disc).
                Tulm::DrawList::Scope scope = list.scope();
                // Size and border colour are read before the pushes below, so they derive from the
                // shape's own style: a point size of 8 becomes 12. The point colour 0 is fully
                // transparent, which leaves just the outline.
                const float size = list.style().getFloat(S::POINT_SIZE);
                const uint32_t border = offsetRGBA8(list.style().getColor(S::POINT_BORDER_COLOR), kBright);
                scope.styles += list.pushStyleColor(S::POINT_COLOR, 0);
                scope.styles += list.pushStyleFloat(S::POINT_BORDER_WIDTH, 1.0f);
                scope.styles += list.pushStyleColor(S::POINT_BORDER_COLOR, border);
                scope.styles += list.pushStyleFloat(S::POINT_SIZE, size + 4.0f);
                scope.styles += list.pushStyleInt(S::POINT_SHAPE, hover.primary.vertex >= 0 ? S::CROSS : S::DISC);
                list.addPoints(&hover.current().rawPoint, 1);
            }
        } else {
            Tulm::Plan::Renderer::HaloOptions halo;
            halo.lines = true;
            halo.points = true;
            halo.width = 1.0f;
            halo.shade = kBright;
            halo.alpha = 1.0f;
            if (channel.primary.segment >= 0) {
                // When both indices are set, the vertex index is the one passed to segmentPoints:
                // vertex 2 with segment 5 puts the halo on segment 2. A vertex without a segment
                // gets a halo around one point.
                const int i = channel.primary.vertex >= 0 ? channel.primary.vertex : channel.primary.segment;
                double3 ends[2];
                if (shape->segmentPoints(i, ends[0], ends[1])) {
                    renderer.drawHalo(ends, 2, halo);
                }
            } else if (channel.primary.vertex >= 0 && channel.primary.vertex < shape->vertexCount()) {
                renderer.drawHalo(&shape->vertex(channel.primary.vertex), 1, halo);
            }
        }
        renderer.popObjectStyle();
    } else if (tool == 0) {
        // Only in the view the rubber band is dragged in: its corners are that view's pixels.
        const Tulm::Screen* dragView = drag.current().pick.screen;
        if (state && state->rectSelecting && gesture.dragging && (!dragView || dragView == renderer.ray.screen)) {
            // The band spans the pixel where the drag began and the pixel where it is now.
            const Tulm::PickRay& a = drag.first().pick.ray();
            const Tulm::PickRay& b = drag.current().pick.ray();
            renderer.drawMarquee(double2(a.x, a.y), double2(b.x, b.y));
        }
    } else if (tool == 7) {
        if (!gesture.anyGesture) {
            return;
        }
        const double3& pointer = channel.current().pointerPoint;
        // The preview label is moved on each draw and belongs to no item, so it borrows the style
        // of the current layer.
        drawing.labelPreview.setPosition(pointer);
        Tulm::Plan::Shape* anchor = focus.primary.shape;
        Options o;
        o.pressed = gesture.dragging;
        o.anchor = anchor;
        // The box appears only when the pointer lies exactly on the anchor's position, which a
        // free pointer near it does not.
        o.box = anchor && samePoint(anchor->position(), pointer);
        renderer.pushLayerStyle(context->project->selection().currentLayer(), 0.0f);
        renderer.drawLabel(drawing.labelPreview, o);
        renderer.popLayerStyle();
    } else if (tool >= 1 && tool <= 5) {
        drawPreviews(renderer, channel, tool);
    }
}

// Draws the shape as it would be if the pointer were its next vertex. Tools 2 to 4 build from
// three corners, while 1 and 5 extend a run of vertices; without a gesture only the vertices
// already placed are shown.
void PlanDelegator::drawPreviews(PlanRenderer& renderer, Channel& channel, int32_t tool) {
    Tulm::Plan::Shape* preview = drawing.preview(tool);
    if (!preview) {
        return;
    }
    Tulm::DrawList& list = *renderer.drawList;
    const int n = preview->vertexCount();
    const double3 pointer = channel.current().pointerPoint;
    const bool any = gesture.anyGesture;
    renderer.pushLayerStyle(context->project->selection().currentLayer(), kBright);
    bool closing = false;
    {
        Tulm::DrawList::Scope scope = list.scope();
        std::vector<double3>& scratch = scope.scratch->doubles;
        if (tool >= 2 && tool <= 4) {
            if (n == 2 && any) {
                // The two placed vertices and the pointer define the rectangle; tool 3 also draws
                // the ellipse that fits those corners.
                const auto corners = PlanCommiter::rectangleCorners(preview->vertex(0), preview->vertex(1), pointer);
                list.addPolyline(corners.data(), corners.size(), true);
                list.addPoints(corners.data(), corners.size());
                if (tool == 3) {
                    const auto ellipse =
                        PlanCommiter::ellipseFromCorners(preview->vertex(0), preview->vertex(1), pointer);
                    list.addPolyline(ellipse.data(), ellipse.size(), false);
                }
            } else if (n == 2) {
                scratch.assign(preview->feature.vertices.begin(), preview->feature.vertices.end());
                list.addPoints(scratch.data(), scratch.size());
                list.addPolyline(scratch.data(), scratch.size(), false);
            } else if (n == 1) {
                scratch.assign({preview->vertex(0), pointer});
                // The count of 1 leaves out the pointer, which gets its marker at the end of the
                // method.
                list.addPoints(scratch.data(), 1);
                if (any) {
                    list.addPolyline(scratch.data(), 2, false);
                }
            }
            if (tool == 4 && any && n > 0) {
                drawStampPreview(renderer, *preview, pointer);
            }
        } else {
            Options o;
            o.points = true;
            renderer.drawShape(*preview, o);
            if (any && n > 0) {
                scratch.assign({preview->vertex(n - 1), pointer});
                list.addPolyline(scratch.data(), 2, false);
            }
            // Three vertices are the fewest that enclose an area, so from there on a dashed line
            // shows the edge that would close the shape.
            if (tool == 1 && any && n >= 3) {
                const double3 first = preview->vertex(0);
                {
                    Tulm::DrawList::Scope dashed = list.scope();
                    dashed.styles += list.pushStyleFloat(S::DASH_LENGTH, 6.0f);
                    dashed.styles += list.pushStyleFloat(S::DASH_GAP, 6.0f);
                    dashed.styles += list.pushStyleFloat(S::DASH_SPEED, 0.0f);
                    const double3 run[2] = {first, pointer};
                    list.addPolyline(run, 2, false);
                }
                // The distance is squared, so 1e-8 means the pointer is within 0.0001 units of the
                // first vertex.
                if (dot(first - pointer, first - pointer) < 1e-8) {
                    // The pointer closes the shape: the closing marker stands in for the pointer marker.
                    scope.styles += list.pushStyleInt(S::POINT_SHAPE, S::SQUARE);
                    renderer.drawMarker(first, {gesture.dragging, 1.33f, 1.0f});
                    closing = true;
                } else {
                    // Away from the first vertex, a hollow ring 4 larger than a normal point shows
                    // where to go to close the shape.
                    const float size = list.style().getFloat(S::POINT_SIZE);
                    scope.styles += list.pushStyleColor(S::POINT_COLOR, 0);
                    scope.styles += list.pushStyleFloat(S::POINT_BORDER_WIDTH, 1.0f);
                    scope.styles += list.pushStyleFloat(S::POINT_SIZE, size + 4.0f);
                    list.addPoints(&first, 1);
                }
            }
        }
    }
    // Runs outside the block above, so its point styles no longer apply. When the closing marker
    // was drawn, both the guide and the pointer marker are left out.
    if (any && !closing) {
        Tulm::Plan::Renderer::GuideOptions guide;
        guide.flags = 0x9;
        guide.underlayAlpha = kBright;
        guide.lineAlpha = kBright;
        renderer.drawGuide(pointer, channel.edit.axis, guide);
        if (tool == 5) {
            drawing.nodePreview.setPosition(pointer);
            Options o;
            o.pressed = gesture.dragging;
            renderer.drawNode(drawing.nodePreview, o);
        } else {
            renderer.drawMarker(pointer, {gesture.dragging, 1.33f, 1.0f});
        }
    }
    renderer.popLayerStyle();
}

// Fills the area between three corners with copies of the current template and outlines them. The
// caller makes sure of at least one vertex; the pointer stands in for corners not yet placed.
void PlanDelegator::drawStampPreview(PlanRenderer& renderer, const Tulm::Plan::Shape& preview,
                                     const double3& pointer) {
    ShapeTemplates& templates = ShapeTemplates::instance();
    const ShapeTemplate* current = templates.current();
    if (!current) {
        return;
    }
    const int n = preview.vertexCount();
    const double3 a = preview.vertex(0);
    double3 b = pointer, c = pointer;
    if (n == 2) {
        b = preview.vertex(1);
    } else {
        // One row of copies along the first edge: the third corner just off the pointer, square to that edge.
        const double3 u = {pointer.z - a.z, 0.0, a.x - pointer.x};
        // u lies flat and square to the edge. With a at (0, 0, 0) and the pointer at (10, 0, 0), u
        // is (0, 0, -10), its length 10, and c becomes (10, 0, -0.01). If the pointer is straight
        // above or on a, the length is 0 and c stays at the pointer, which avoids dividing by
        // zero.
        const double length = std::sqrt(dot(u, u));
        if (length > 0.0) {
            c = pointer + 0.01 * (u / length);
        }
    }
    // A reference to the options held by the templates, so changes here outlast the call. The
    // counts and belowMinimum are read from it after the fill, and the copies go into a member
    // because the click needs them later.
    Tulm::Impl::FeatureFillOptions<double>& options = templates.fillOptions;
    options.output = &stampPreview;
    Tulm::Impl::computeFeatureFill(current->feature, a, b, c, &options);
    if (options.countU < 1 || options.countV < 1) {
        return;
    }
    Tulm::DrawList& list = *renderer.drawList;
    Tulm::DrawList::Scope scope = list.scope();
    scope.styles += list.pushStyleInt(S::SHAPE_FLAGS, S::DRAW_OUTLINE);
    // Copies below the minimum are still outlined, but at a tenth of the alpha.
    if (options.belowMinimum) {
        scope.styles += list.pushStyleColor(S::LINE_COLOR, scaleAlphaRGBA8(list.style().getColor(S::LINE_COLOR), 0.1f));
    }
    for (const Tulm::Impl::Feature& copy : stampPreview) {
        list.addShape(copy);
    }
}

// Worked out in window pixels so that the gaps, the sideways shift and the arrowheads keep their
// size on screen at any zoom, then turned back into world points for the draw list.
void PlanDelegator::drawJointLink(PlanRenderer& renderer, const JointLink& link) {
    if (!usable(link.first) || !usable(link.second)) {
        return;
    }
    const Tulm::PickRay& ray = renderer.ray;
    const double3 pa = pixelOf(ray, link.first->getPositionAccurate());
    const double3 pb = pixelOf(ray, link.second->getPositionAccurate());
    const double3 d = pb - pa;
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negation so that a NaN length, which a failed projection can give, is rejected
    // too. Past this test the length is at least 24, so dividing by it is fine.
    if (!(length >= kJointGap)) {
        return;
    }
    const double3 u = d / length;
    // With nodes 100 pixels apart, the line runs from 24 to 76 and is 52 long.
    const double3 start = pa + kJointGap * u, end = pb - kJointGap * u;
    // With weight in both directions, each arrow moves 4 pixels to its own side. For u = (1, 0,
    // 0), o is (0, -4, 0), so one lies at +4 and the other at -4; a one-way joint stays on the
    // centre line.
    const double3 o = link.weightFirstToSecond > 0.0f && link.weightSecondToFirst > 0.0f
                          ? 4.0 * double3(u.y, -u.x, 0.0)
                          : double3(0.0);
    // For d = (0, 100, 0) the angle is 0, and for d = (100, 0, 0) it is pi/2. The arrow the other
    // way adds pi.
    const float rotation = float(std::atan2(d.y, -d.x) - std::numbers::pi / 2.0);
    Tulm::DrawList& list = *renderer.drawList;
    Tulm::DrawList::Scope scope = list.scope();
    scope.styles += list.pushStyleFloat(S::POINT_SIZE, 8.0f);
    scope.styles += list.pushStyleInt(S::POINT_SHAPE, S::TRIANGLE);
    scope.styles += list.pushStyleFloat(S::LINE_WIDTH, 0.1f);
    // Each arrow runs towards the node it points to, with its head there.
    auto arrow = [&](GraphNodeItem* from, float turn, const double3& head, const double3& tail) {
        renderer.pushLayerStyle(layerOf(from), 0.0f);
        const int turned = list.pushStyleFloat(S::POINT_ROTATION, turn);
        // The head comes first because addPoints takes only the first point of the run and puts
        // the triangle there. The style is that of the layer the arrow leaves from.
        const double3 run[2] = {worldFromPixel(ray, head), worldFromPixel(ray, tail)};
        list.addPoints(run, 1);
        list.addPolyline(run, 2, false);
        list.popStyle(size_t(turned));
        renderer.popLayerStyle();
    };
    if (link.weightFirstToSecond > 0.0f) {
        arrow(link.first, rotation, end - o, start - o);
    }
    // The way back swaps the ends, so its head is beside the first node. A weight of zero or less
    // draws no arrow in that direction.
    if (link.weightSecondToFirst > 0.0f) {
        arrow(link.second, rotation + float(std::numbers::pi), start + o, end + o);
    }
}

void PlanDelegator::drawSelectedShape(PlanRenderer& renderer, Tulm::Plan::Shape& shape) {
    Options o;
    o.fill = true;
    o.box = true;
    o.highlight = drag.primary.shape == &shape || (shape.flags & Object::HOVER_MARK);
    o.fillAlpha = 0.5f;
    renderer.drawShape(shape, o);
    Object* duplicate = duplicateOf(&shape);
    // Both a copy and a selection of a single type are needed. The copy is drawn with the
    // highlight alone, without the fill and box of the original.
    if (duplicate && duplicate->asShape() && renderer.singleTypeSelection) {
        Options d;
        d.highlight = true;
        renderer.drawShape(*duplicate->asShape(), d);
    }
}

// Unlike shapes and labels, a node shows its copy only if it is the very node being dragged, not
// for the others selected with it.
void PlanDelegator::drawSelectedNode(PlanRenderer& renderer, Tulm::Plan::GraphNode& node) {
    const bool dragged = drag.primary.node == &node;
    Options o;
    o.framed = true;
    o.highlight = dragged || (node.flags & Object::HOVER_MARK);
    o.pressed = dragged && drag.primary.hasElement();
    renderer.drawNode(node, o);
    Object* duplicate = duplicateOf(&node);
    if (!duplicate || !duplicate->asGraphNode() || !dragged || !renderer.singleTypeSelection) {
        return;
    }
    // The copy a Ctrl-drag would make: a ring joined to the node by a dashed line.
    Tulm::DrawList& list = *renderer.drawList;
    Tulm::DrawList::Scope scope = list.scope();
    scope.styles += list.pushStyleFloat(S::DASH_LENGTH, 6.0f);
    scope.styles += list.pushStyleFloat(S::DASH_GAP, 6.0f);
    scope.styles += list.pushStyleFloat(S::DASH_SPEED, 0.0f);
    scope.styles += list.pushStyleColor(S::POINT_COLOR, 0);
    scope.styles += list.pushStyleFloat(S::POINT_BORDER_WIDTH, 1.0f);
    // The copy's point is first, so the count of 1 below puts the ring on the copy and not on the
    // node itself.
    const double3 run[2] = {duplicate->asGraphNode()->point, node.point};
    list.addPoints(run, 1);
    list.addPolyline(run, 2, false);
}

void PlanDelegator::drawSelectedLabel(PlanRenderer& renderer, Tulm::Plan::Label& label) {
    Options o;
    o.framed = true;
    o.highlight = drag.primary.label == &label || (label.flags & Object::HOVER_MARK);
    o.anchor = label.anchor.target;
    // The offset is compared squared: the box shows when the label is within 0.0001 units of its
    // anchor.
    o.box = dot(label.anchor.offset, label.anchor.offset) < 1e-8;
    renderer.drawLabel(label, o);
    Object* duplicate = duplicateOf(&label);
    if (!duplicate || !duplicate->asLabel() || !renderer.singleTypeSelection) {
        return;
    }
    Tulm::DrawList& list = *renderer.drawList;
    // The sum is the number of styles to pop. The two pushes may run in either order, which is no
    // matter since each reads and sets only its own colour.
    const int pushed = list.pushStyleColor(S::TEXT_COLOR, scaleAlphaRGBA8(list.style().getColor(S::TEXT_COLOR), kBright)) +
                       list.pushStyleColor(S::OUTLINE_COLOR,
                                           scaleAlphaRGBA8(list.style().getColor(S::OUTLINE_COLOR), kBright));
    // Default options leave the faded copy without the frame, anchor and box that the selected
    // label has.
    renderer.drawLabel(*duplicate->asLabel(), Options{});
    list.popStyle(size_t(pushed));
}

} // namespace Tulm::Studio::IntegrationUI
