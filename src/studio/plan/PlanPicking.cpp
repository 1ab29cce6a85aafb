/*
 * Finds what lies under the pointer in a view's labels, graph nodes, graph edges and shapes, and
 * bends the pointer's plan point to the constraints of drawing and dragging. The constrain and
 * snap functions write the current snapshot's snap point and the channel's constraint bits; the
 * pickers then refuse hits that do not fit them, so a constraint must be set before the search it
 * should affect. Each picker hands ranked steps to one shared loop, which fills a target and an
 * in-out point. The find functions first pass targetSearchAllowed, then choose picker, layer and
 * exclusion.
 */
#include "studio/plan/PlanPicking.h"

#include "studio/core/GlobalContext.h"
#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/ScreenPick.h"
#include "studio/document/Stage.h"
#include "studio/plan/PlanDelegator.h"

#include "Tulm/Plan/Lines.h"
#include "Tulm/Plan/ViewRecord.h"

#include <cfloat>
#include <cmath>

namespace Tulm::Studio::IntegrationUI::PlanPicking {

using filament::math::double2;
using filament::math::double3;
using filament::math::double4;
using Tulm::Plan::Object;
using Tulm::Plan::ViewRecord;

namespace {

enum class Kind { Vertex, Segment, Body };
enum class List { Labels, GraphNodes, GraphEdges, Shapes };

struct Step {
    List list;
    Kind kind;
};

// The default case stands for Shapes, here and in at(). The two switches must stay in step,
// because runPicker takes its index bound from this one and reads the entry through the other.
size_t sizeOf(const ViewRecord& view, List list) {
    switch (list) {
    case List::Labels: return view.labels.size();
    case List::GraphNodes: return view.graphNodes.size();
    case List::GraphEdges: return view.graphEdges.size();
    default: return view.shapes.size();
    }
}

Object* at(const ViewRecord& view, List list, size_t i) {
    switch (list) {
    case List::Labels: return view.labels[i];
    case List::GraphNodes: return view.graphNodes[i];
    case List::GraphEdges: return view.graphEdges[i];
    default: return view.shapes[i];
    }
}

// A zero vector comes back unchanged, because dividing it by its length would give NaN. Callers
// can therefore pass the difference of two points that may coincide.
double3 unit(const double3& v) {
    const double l = length(v);
    return l > 0.0 ? v / l : v;
}

// Whether a hit fits the snap in effect: on the snapped point, or on the constraint line.
bool accepts(const Channel& channel, const Snapshot& snap, const Object& object, Kind kind, int index, double3& point) {
    const int32_t constraints = channel.edit.constraints & 3;
    if (constraints == 0) {
        return true;
    }
    // The point bit is tested first, so it decides when both bits are set. The limit is a squared
    // distance: 1e-8 means the hit must lie within 1e-4 of the snap point.
    if (constraints & SNAPPED_TO_POINT) {
        const double3 d = point - snap.snapPoint;
        return dot(d, d) < 1e-8;
    }
    const double3& axis = channel.edit.axis;
    switch (kind) {
    // The length of this cross product is the hit's distance from the constraint line times the
    // length of the axis, so it is a plain distance only for a unit axis. With snap point (0,0,0),
    // axis (1,0,0) and hit (5,0.5,0) it gives 0.5, and the vertex is refused.
    case Kind::Vertex: return length(cross(snap.snapPoint + axis - point, snap.snapPoint - point)) < 1e-4;
    case Kind::Segment: {
        double3 a, b;
        if (!object.segmentPoints(index, a, b)) {
            return false;
        }
        double3 crossing;
        double t = 0.0;
        Tulm::Plan::closestPointsBetweenLines(snap.snapPoint, snap.snapPoint + axis, a, b, &crossing, nullptr, &t);
        if (!(t > 0.0 && t < 1.0)) {
            return false;
        }
        // The accepted point becomes the meeting point with the constraint line, not the spot the
        // pick reported, so this function changes its argument as well as judging it.
        point = crossing;
        return true;
    }
    default: return false;
    }
}

// The picker pattern: walk each list of the steps from its last entry, first accepted hit wins.
void runPicker(Channel& channel, Target& target, const Tulm::PickContext& pick, ViewRecord* view,
               const PickFilter& filter, std::initializer_list<Step> steps, Snapshot& snap, double3& point,
               bool skipEdgesAtExcluded) {
    target.clear();
    if (!view) {
        return;
    }
    constexpr int all = Object::ALL;
    for (const Step& step : steps) {
        // The decrement sits in the condition, so three entries are visited as 2, 1, 0, and an
        // empty list ends at once without the wrapped unsigned index reaching the body.
        for (size_t i = sizeOf(*view, step.list); i-- > 0;) {
            Object* o = at(*view, step.list, i);
            if (!filter.passes(*o)) {
                continue;
            }
            if (skipEdgesAtExcluded && filter.excluded) {
                const Tulm::Plan::GraphEdge* edge = o->asGraphEdge();
                if (edge && (edge->from == filter.excluded || edge->to == filter.excluded)) {
                    continue;
                }
            }
            int index = -1;
            switch (step.kind) {
            case Kind::Vertex: index = o->pickVertex(&pick, &point, 0, all, channel.pickRadius); break;
            case Kind::Segment: index = o->pickSegment(&pick, &point, 0, all, channel.pickRadius); break;
            case Kind::Body: index = o->pick(&pick, &point, 0, all, channel.pickRadius); break;
            }
            if (index < 0) {
                continue;
            }
            if (!accepts(channel, snap, *o, step.kind, index, point)) {
                // The refused pick was free to write its own hit into point, so the point is put
                // back on the snap point before the search goes on.
                point = snap.snapPoint;
                continue;
            }
            (step.kind == Kind::Vertex ? target.vertex : step.kind == Kind::Segment ? target.segment : target.body) =
                index;
            target.object = o;
            target.refresh();
            return;
        }
    }
}

void primary(Channel& channel, Target& target, const Tulm::PickContext& pick, ViewRecord* view,
             const PickFilter& filter, std::initializer_list<Step> steps) {
    Snapshot& snap = channel.incoming();
    runPicker(channel, target, pick, view, filter, steps, snap, snap.rawPoint, false);
}

// Unlike primary, this reads the current snapshot, whose snap point the constraint functions
// adjust, and writes pointerPoint. The rawPoint from which targetSearchAllowed measures movement
// stays untouched.
void secondary(Channel& channel, Target& target, const Tulm::PickContext& pick, ViewRecord* view,
               const PickFilter& filter, std::initializer_list<Step> steps, bool skipEdges) {
    Snapshot& snap = channel.current();
    runPicker(channel, target, pick, view, filter, steps, snap, snap.pointerPoint, skipEdges);
}

// The pick record re-aimed through a world point.
Tulm::PickContext aimedAt(const Tulm::PickContext& pick, const double3& point) {
    Tulm::PickContext aimed = pick;
    aimed.record = pick.record.aimAt(point);
    return aimed;
}

// Shared end of the object and edge drags. A constraint found now replaces all bits with ON_LINE;
// otherwise the drag still counts as handled if one of the low two bits was already set. Since
// active follows handled, the call after an unhandled one takes its grab offset afresh.
void finishDrag(InteractionContext& context, bool constrained) {
    Tulm::Plan::Delegator::EditState& edit = context.channel->edit;
    if (constrained) {
        edit.constraints = ON_LINE;
        context.handled = true;
    } else {
        context.handled = (edit.constraints & 3) != 0;
    }
    edit.active = context.handled;
}

int32_t toolOf(const PlanDelegator* delegator) {
    return delegator && delegator->context ? delegator->context->interactionMode : 0;
}

} // namespace

bool PickFilter::passes(const Object& candidate) const {
    if (&candidate == excluded) {
        return false;
    }
    // With neither layer nor stage set, the owner is not looked up and even an object without an
    // item passes. Once either is set, an object that has no item or no layer fails.
    if (!layer && !stage) {
        return true;
    }
    const Item* item = ownerItem(&candidate);
    const Layer* itemLayer = item ? item->layer() : nullptr;
    if (layer && itemLayer != layer) {
        return false;
    }
    return !stage || (itemLayer && itemLayer->stage == stage);
}

void pickObjects(Channel& channel, Target& target, const Tulm::PickContext& pick, ViewRecord* view,
                 const PickFilter& filter) {
    primary(channel, target, pick, view, filter,
            {{List::Labels, Kind::Body}, {List::GraphNodes, Kind::Body}, {List::GraphEdges, Kind::Body},
             {List::Shapes, Kind::Body}});
}

void pickElements(Channel& channel, Target& target, const Tulm::PickContext& pick, ViewRecord* view,
                  const PickFilter& filter) {
    // The vertices of all shapes are tried before the edges of any shape. Near a corner where both
    // would hit, the vertex wins, even if the edge belongs to a later entry of the list.
    primary(channel, target, pick, view, filter,
            {{List::GraphNodes, Kind::Vertex}, {List::GraphEdges, Kind::Segment}, {List::Shapes, Kind::Vertex},
             {List::Shapes, Kind::Segment}});
}

void pickShapeElements(Channel& channel, Target& target, const Tulm::PickContext& pick, ViewRecord* view,
                       const PickFilter& filter) {
    primary(channel, target, pick, view, filter, {{List::Shapes, Kind::Vertex}, {List::Shapes, Kind::Segment}});
}

void pickShapeBody(Channel& channel, Target& target, const Tulm::PickContext& pick, ViewRecord* view,
                   const PickFilter& filter) {
    primary(channel, target, pick, view, filter, {{List::Shapes, Kind::Body}});
}

void pickGraphTarget(Channel& channel, Target& target, const Tulm::PickContext& pick, ViewRecord* view,
                     const PickFilter& filter) {
    secondary(channel, target, pick, view, filter,
              {{List::GraphNodes, Kind::Vertex}, {List::GraphEdges, Kind::Segment}}, true);
}

void pickShapeTarget(Channel& channel, Target& target, const Tulm::PickContext& pick, ViewRecord* view,
                     const PickFilter& filter) {
    secondary(channel, target, pick, view, filter, {{List::Shapes, Kind::Vertex}, {List::Shapes, Kind::Segment}},
              false);
}

// Builds a reference line through o and r for Shift to hold the pointer to: along x through the
// hit point with no vertex yet, from the first vertex with one, along the last edge with more. A
// null preview counts as having no vertex. The drawing is handled and active with or without
// Shift.
void constrainPolylineDrawing(InteractionContext& context, const Tulm::Plan::Shape* preview, bool shift) {
    Channel& channel = *context.channel;
    Snapshot& current = channel.current();
    const int v = preview ? preview->vertexCount() : 0;
    double3 o = current.hitPoint;
    double3 r = o + double3(1.0, 0.0, 0.0);
    if (v == 1) {
        o = preview->vertex(0);
        r = o + double3(1.0, 0.0, 0.0);
        Object* front = preview->links.empty() ? nullptr : preview->links.front();
        if (front && front->asShape()) {
            Tulm::Plan::Anchor anchor;
            double3 a, b;
            if (anchor.attachNearestSegment(front, o) && front->segmentPoints(anchor.index, a, b)) {
                // Along the edge the first vertex sits on (from its other end when it sits on the first one).
                const double3 towards = length(a - o) > 1e-9 ? a - o : b - o;
                // For an edge from a (0,0,0) to b (4,0,0) and a vertex at (1,0,0), towards is
                // (-1,0,0) and r is (0,0,0). With the vertex on a, towards is (4,0,0) and r is
                // (1,0,0).
                r = o + unit(towards);
            }
        } else if (const Tulm::Plan::GraphEdge* edge = front ? front->asGraphEdge() : nullptr) {
            if (edge->hasEnds()) {
                r = o + unit(edge->to->point - edge->from->point);
            }
        }
    } else if (v >= 2) {
        o = preview->vertex(v - 1);
        r = preview->vertex(v - 2);
    }
    if (shift && Tulm::Plan::constrainToLines(current.pick, o, r, current.snapPoint, nullptr, nullptr, 2)) {
        // Both snap bits are cleared and the line bit set, while higher bits survive: 5 becomes 4,
        // then 6.
        channel.edit.constraints = (channel.edit.constraints & ~3) | ON_LINE;
    }
    // Taken after the constraint step because that may have moved the snap point. The axis must
    // start from the final snap point, or accepts() would test targets against another line.
    channel.edit.axis = v >= 1 ? unit(preview->vertex(v - 1) - current.snapPoint) : double3(1.0, 0.0, 0.0);
    context.handled = true;
    channel.edit.active = true;
}

// The case depends on how many vertices the preview already has. Shift matters only for the second
// corner, where it holds the pointer to lines through the first; from the third on the right angle
// applies without it. If constrainToLines fails, the constraint bits stay as they were.
void constrainCornerDrawing(InteractionContext& context, const Tulm::Plan::Shape* preview, bool shift) {
    Channel& channel = *context.channel;
    Snapshot& current = channel.current();
    const int v = preview ? preview->vertexCount() : 0;
    Tulm::Plan::Delegator::EditState& edit = channel.edit;
    if (v == 0) {
        edit.axis = double3(1.0, 0.0, 0.0);
    } else if (v == 1 && !shift) {
        edit.axis = unit(preview->vertex(0) - current.snapPoint);
    } else if (v == 1) {
        const double3 o = preview->vertex(0);
        if (Tulm::Plan::constrainToLines(current.pick, o, o + double3(1.0, 0.0, 0.0), current.snapPoint, &edit.axis,
                                         nullptr, 2)) {
            edit.constraints = (edit.constraints & ~3) | ON_LINE;
        }
    } else {
        // The third point on the line through the second, at right angles to the first edge.
        const double3 p0 = preview->vertex(0);
        const double3 p1 = preview->vertex(1);
        const double3 across = Tulm::Plan::turnAboutVertical(p1 - p0, M_PI / 2.0);
        if (Tulm::Plan::constrainToLines(current.pick, p1, p1 + across, current.snapPoint, &edit.axis, nullptr, 0)) {
            edit.constraints = (edit.constraints & ~3) | ON_LINE;
        }
    }
    context.handled = true;
    edit.active = true;
}

void constrainObjectDrag(InteractionContext& context, const double3& start) {
    Channel& channel = *context.channel;
    Snapshot& current = channel.current();
    Tulm::Plan::Delegator::EditState& edit = channel.edit;
    if (!edit.active) {
        // Kept while the drag stays active, so the object follows by the spot it was grabbed at
        // instead of jumping to the pointer. Grabbed at (12,0,5) with start (10,0,5), the offset
        // is (2,0,0), and a later hit at (20,0,5) aims through (18,0,5).
        edit.grabOffset = channel.first().hitPoint - start;
    }
    const Tulm::PickContext aimed = aimedAt(current.pick, current.hitPoint - edit.grabOffset);
    finishDrag(context, Tulm::Plan::constrainToAxes(aimed, start, current.snapPoint, &edit.axis));
}

// Works like constrainObjectDrag, with the midpoint of the dragged edge as reference and the shape
// itself supplying the constraint. The edge index comes from the channel's primary target, so a
// segment pick must have filled that first.
void constrainSegmentDrag(InteractionContext& context, const Tulm::Plan::Shape& copy) {
    Channel& channel = *context.channel;
    Snapshot& current = channel.current();
    Tulm::Plan::Delegator::EditState& edit = channel.edit;
    const int segment = channel.primary.segment;
    if (!edit.active) {
        edit.grabOffset = channel.first().hitPoint - segmentMidpoint(copy, segment);
    }
    const Tulm::PickContext aimed = aimedAt(current.pick, current.hitPoint - edit.grabOffset);
    finishDrag(context, copy.segmentConstraint(aimed, segment, current.snapPoint, &edit.axis, 1, DBL_MAX));
}

void snapVertexDrag(InteractionContext& context, const Tulm::Plan::Shape& copy) {
    Channel& channel = *context.channel;
    Snapshot& current = channel.current();
    Tulm::Plan::Delegator::EditState& edit = channel.edit;
    if (!edit.active) {
        // The guides are gathered while no snap is active and then reused, so they stay fixed for
        // as long as the drag remains snapped.
        copy.vertexGuides(channel.primary.vertex, edit.points);
    }
    edit.snap = Tulm::Plan::SnapResult{};
    if (snapToGeometry(edit.points, current.pick, edit.snap, channel.pickRadius)) {
        current.snapPoint = edit.snap.point;
        // The kind doubles as a constraint bit: snapToGeometry gives 1 for a crossing and 2 for a
        // line, the values of SNAPPED_TO_POINT and ON_LINE. Renumbering one side means renumbering
        // the other.
        edit.constraints = (edit.constraints & ~3) | int32_t(edit.snap.kind);
    }
    context.handled = (edit.constraints & 3) != 0;
    edit.active = context.handled;
}

double2 projectToScreen(const Tulm::PickRay& ray, const double3& point) {
    // The matrix takes points relative to the camera, hence the subtraction. Dividing by w
    // completes the projection: x 200, y 100 and w 2 land on pixel (100, 50).
    const double4 h = ray.windowFromRelative * double4(point - ray.cameraPosition, 1.0);
    return h.xy / h.w;
}

bool snapToGeometry(const Tulm::Plan::SnapGeometry& geometry, const Tulm::PickContext& pick,
                    Tulm::Plan::SnapResult& result, double radius) {
    const Tulm::PickRay& ray = pick.ray();
    const double2 pointer(ray.x, ray.y);
    // Distances are compared as squared pixels. With radius 8 the limit is 96, so a crossing may
    // be about 9.8 pixels away, while a line must be within 8. A crossing in reach wins even over
    // a nearer line, since the lines are then not examined.
    double best = 1.5 * radius * radius;
    int found = -1;
    for (size_t i = 0; i < geometry.crossings.size(); ++i) {
        const double2 d = projectToScreen(ray, geometry.crossings[i].point) - pointer;
        if (dot(d, d) < best) {
            best = dot(d, d);
            found = int(i);
        }
    }
    if (found >= 0) {
        result = {1, geometry.crossings[size_t(found)].point, found, -1};
        return true;
    }
    best = radius * radius;
    for (size_t i = 0; i < geometry.lines.size(); ++i) {
        const double2 a = projectToScreen(ray, geometry.lines[i].a);
        const double2 ab = projectToScreen(ray, geometry.lines[i].b) - a;
        const double l = dot(ab, ab);
        // The foot of the pointer on the endless line through a and b. The factor is not clamped,
        // so a guide reaches beyond its two points: for a (0,0), b (10,0) and pointer (20,3) it is
        // 2, q is (20,0) and d is 9. A line shorter than 0.01 pixel on screen is treated as the
        // point a.
        const double2 q = l < 1e-4 ? a : a + ab * (dot(pointer - a, ab) / l);
        const double d = dot(pointer - q, pointer - q);
        if (d < best) {
            best = d;
            found = int(i);
        }
    }
    if (found < 0) {
        return false;
    }
    const Tulm::Plan::SnapGeometry::Line& line = geometry.lines[size_t(found)];
    double3 point;
    // The line was chosen in pixels, but the result must be a plan point, so the guide is met with
    // the pick ray in space. All four points are relative to the camera, whose position is added
    // back below.
    Tulm::Plan::closestPointsBetweenLines(line.a - ray.cameraPosition, line.b - ray.cameraPosition, ray.relativeNear,
                                          ray.relativeFar, &point, nullptr, nullptr);
    result = {2, point + ray.cameraPosition, found, -1};
    return true;
}

double3 segmentMidpoint(const Tulm::Plan::Shape& shape, int segment) {
    double3 a, b;
    return shape.segmentPoints(segment, a, b) ? (a + b) * 0.5 : double3(0.0);
}

bool targetSearchAllowed(const TargetContext& context) {
    const int32_t tool = toolOf(context.delegator);
    if (tool >= 1 && tool <= 5) {
        return true;
    }
    const Channel& channel = *context.channel;
    const double3 moved = channel.current().rawPoint - channel.snapshots[Channel::FIRST].rawPoint;
    if (!(dot(moved, moved) > 1e-4) || !context.pick) {
        return false;
    }
    // A unit step along the camera's x axis from the raw point must span more than 12 pixels on screen.
    const Tulm::PickRay& ray = context.pick->ray();
    double4 camera = ray.viewRotation * double4(channel.current().rawPoint - ray.cameraPosition, 1.0);
    camera /= camera.w;
    camera.x += 1.0;
    const double4 screen = ray.viewport * ray.projection * camera;
    const double2 d = screen.xy / screen.w - double2(ray.x, ray.y);
    // Measured from the pointer's pixel, with 144 as 12 squared: an offset of (13, 0) gives 169
    // and passes, while (12, 0) gives exactly 144 and fails.
    return dot(d, d) > 144.0;
}

// Graph elements are preferred to shapes. When the gate refuses, the secondary target keeps its
// earlier content, so false does not mean that it is empty.
bool findGraphTarget(const TargetContext& context, ViewRecord* view, const Object* excluded) {
    if (!targetSearchAllowed(context)) {
        return false;
    }
    Channel& channel = *context.channel;
    Target& target = channel.secondary;
    // The lock narrows only the graph search to the context's layer. The shape search further down
    // uses the stage's default graph node layer instead.
    const bool layerLock = context.delegator->context && context.delegator->context->GetFlag("layer.lock", false);
    pickGraphTarget(channel, target, *context.pick, view, {context.stage, layerLock ? context.layer : nullptr, excluded});
    if (target.vertex >= 0) {
        return true;
    }
    // pickShapeTarget begins by clearing the target, so it runs only if the graph search found
    // nothing; otherwise a graph edge already found would be lost.
    if (target.segment < 0 && target.body < 0) {
        const Layer* linkable = context.stage ? context.stage->defaultGraphNodeLayer : nullptr;
        pickShapeTarget(channel, target, *context.pick, view, {context.stage, linkable, excluded});
        if (target.vertex >= 0) {
            return true;
        }
    }
    return target.segment >= 0 || target.body >= 0;
}

bool findVertexDragTarget(const TargetContext& context, ViewRecord* view) {
    if (!targetSearchAllowed(context)) {
        return false;
    }
    const PlanDelegator& delegator = *context.delegator;
    if (!delegator.drag.primary.hasElement()) {
        return false;
    }
    Channel& channel = *context.channel;
    const Layer* slot = context.stage ? context.stage->defaultGeometryLayer : nullptr;
    // The dragged shape is excluded, so its vertex cannot attach to the shape's own vertices or
    // edges.
    pickShapeTarget(channel, channel.secondary, *context.pick, view, {context.stage, slot, channel.primary.shape});
    return channel.secondary.hasElement();
}

bool findShapeDrawingTarget(const TargetContext& context, ViewRecord* view, const Tulm::Plan::Shape* preview) {
    if (!targetSearchAllowed(context)) {
        return false;
    }
    Channel& channel = *context.channel;
    // Closing needs at least three vertices, and the reach is twice the pick radius, 10 for a
    // radius of 5. This case returns false like an empty search; what sets it apart is that
    // pointerPoint now equals the first vertex.
    if (preview && preview->vertexCount() > 2 &&
        pickPointOnScreen(context.pick->ray(), preview->vertex(0), nullptr, 2.0 * channel.pickRadius)) {
        // Closing the shape: the pointer is on its first vertex, which belongs to no other object.
        channel.current().pointerPoint = preview->vertex(0);
        channel.secondary.clear();
        return false;
    }
    const Layer* slot = context.stage ? context.stage->defaultGeometryLayer : nullptr;
    pickShapeTarget(channel, channel.secondary, *context.pick, view, {context.stage, slot, nullptr});
    return channel.secondary.hasElement();
}

bool findCornerDrawingTarget(const TargetContext& context, ViewRecord* view) {
    if (!targetSearchAllowed(context)) {
        return false;
    }
    Channel& channel = *context.channel;
    const Layer* slot = context.stage ? context.stage->defaultGeometryLayer : nullptr;
    pickShapeTarget(channel, channel.secondary, *context.pick, view, {context.stage, slot, nullptr});
    return channel.secondary.hasElement();
}

bool findPOITarget(const TargetContext& context, ViewRecord* view) {
    if (!targetSearchAllowed(context)) {
        return false;
    }
    PlanDelegator& delegator = *context.delegator;
    Target& focus = delegator.focus.primary;
    // During a drag the shape found at its start is kept, even when the pointer leaves it. A fresh
    // pick is made only without a drag or on the call where one begins.
    if (!delegator.gesture.dragging || delegator.gesture.dragBegan) {
        const Layer* linkable = context.stage ? context.stage->defaultPOILayer : nullptr;
        pickShapeBody(delegator.focus, focus, *context.pick, view, {context.stage, linkable, nullptr});
    }
    // Within 8 pixels of the shape's position the pointer point jumps exactly onto it. Farther
    // away the shape still counts as found, and the pointer point is left alone.
    if (focus.hasElement() && pickPointOnScreen(context.pick->ray(), focus.object->position(), nullptr, 8.0)) {
        context.channel->current().pointerPoint = focus.object->position();
    }
    return focus.hasElement();
}

} // namespace Tulm::Studio::IntegrationUI::PlanPicking
