#pragma once

#include "Tulm/Plan/Delegator.h"

#include <math/vec2.h>
#include <math/vec3.h>

namespace Tulm::Plan {
class ViewRecord;
}

namespace Tulm::Studio::IntegrationUI {

class Layer;
class PlanDelegator;
class Stage;

// What the editor's plan finds under the pointer and how it bends the pointer's plan point: the pickers that fill
// a channel's target, the pointer constraints of the drawing and dragging tools (45-degree steps, axis-locked
// moves, perpendicular third points), the snapping of a dragged vertex to its neighbours' lines, and the target
// searches that find what a drawn or dragged point would attach to. Everything is in the plane of the current
// stage; screen distances are in the pixels of the view's pick record. Main thread only.
namespace PlanPicking {

using Channel = Tulm::Plan::Delegator::Channel;
using Snapshot = Tulm::Plan::Delegator::Snapshot;
using Target = Tulm::Plan::Delegator::Target;

// Bits of a channel's edit state `constraints`.
constexpr int32_t SNAPPED_TO_POINT = 0x1;
constexpr int32_t ON_LINE = 0x2;

// A candidate passes when it is not the excluded object, the filter's layer (when set) is its item's layer, and
// the filter's stage (when set) is that layer's stage.
struct PickFilter {
    const Stage* stage = nullptr;
    const Layer* layer = nullptr;
    const Tulm::Plan::Object* excluded = nullptr;

    bool passes(const Tulm::Plan::Object& candidate) const;
};

struct InteractionContext {
    PlanDelegator* delegator;
    Channel* channel;
    bool handled = false;
};

struct TargetContext {
    PlanDelegator* delegator;
    Channel* channel;
    const Tulm::PickContext* pick;
    const Stage* stage;
    const Layer* layer;
};

// Primary targets, from the event's incoming snapshot (its raw point is the in-out point).
void pickObjects(Channel& channel, Target& target, const Tulm::PickContext& pick, Tulm::Plan::ViewRecord* view,
                 const PickFilter& filter);
void pickElements(Channel& channel, Target& target, const Tulm::PickContext& pick, Tulm::Plan::ViewRecord* view,
                  const PickFilter& filter);
void pickShapeElements(Channel& channel, Target& target, const Tulm::PickContext& pick, Tulm::Plan::ViewRecord* view,
                       const PickFilter& filter);
void pickShapeBody(Channel& channel, Target& target, const Tulm::PickContext& pick, Tulm::Plan::ViewRecord* view,
                   const PickFilter& filter);
// Secondary targets, from the current snapshot (its pointer point is the in-out point).
void pickGraphTarget(Channel& channel, Target& target, const Tulm::PickContext& pick, Tulm::Plan::ViewRecord* view,
                     const PickFilter& filter);
void pickShapeTarget(Channel& channel, Target& target, const Tulm::PickContext& pick, Tulm::Plan::ViewRecord* view,
                     const PickFilter& filter);

// Pointer constraints: each sets the context's `handled`.
void constrainCornerDrawing(InteractionContext& context, const Tulm::Plan::Shape* preview, bool shift);
void constrainPolylineDrawing(InteractionContext& context, const Tulm::Plan::Shape* preview, bool shift);
void constrainObjectDrag(InteractionContext& context, const filament::math::double3& start);
void snapVertexDrag(InteractionContext& context, const Tulm::Plan::Shape& copy);
void constrainSegmentDrag(InteractionContext& context, const Tulm::Plan::Shape& copy);

// Target searches, each behind `targetSearchAllowed`; true when something was found.
bool targetSearchAllowed(const TargetContext& context);
bool findGraphTarget(const TargetContext& context, Tulm::Plan::ViewRecord* view, const Tulm::Plan::Object* excluded);
bool findVertexDragTarget(const TargetContext& context, Tulm::Plan::ViewRecord* view);
bool findShapeDrawingTarget(const TargetContext& context, Tulm::Plan::ViewRecord* view,
                            const Tulm::Plan::Shape* preview);
bool findCornerDrawingTarget(const TargetContext& context, Tulm::Plan::ViewRecord* view);
bool findPOITarget(const TargetContext& context, Tulm::Plan::ViewRecord* view);

// The nearest crossing (within 1.5 r squared pixels) or else the nearest line (within r pixels) of the geometry.
bool snapToGeometry(const Tulm::Plan::SnapGeometry& geometry, const Tulm::PickContext& pick,
                    Tulm::Plan::SnapResult& result, double radius);
// A world point in the pick record's window pixels.
filament::math::double2 projectToScreen(const Tulm::PickRay& ray, const filament::math::double3& point);
// The midpoint of a shape's edge; zero for an edge it does not have.
filament::math::double3 segmentMidpoint(const Tulm::Plan::Shape& shape, int segment);

} // namespace PlanPicking

} // namespace Tulm::Studio::IntegrationUI
