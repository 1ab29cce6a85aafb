// The committer's entries for objects and shapes: moves, clones, rubber-band selection, vertex edits, POI stamping
// and the drawing of shapes, rectangles and ellipses.
#include "studio/plan/PlanCommiterEntries.h"

#include "studio/commands/CommandManager.h"
#include "studio/commands/CommandPlanObjectTranslate.h"
#include "studio/commands/CommandPlanShapeTranslate.h"
#include "studio/commands/CommandPlanShapeVertex.h"
#include "studio/commands/CommandText.h"
#include "studio/core/ActionSupport.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/FeatureEditing.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/editing/EditAction.h"
#include "studio/editing/StageViewAction.h"
#include "studio/plan/PlanIcons.h"

#include "Tulm/Draw/ScratchBufferRing.h"
#include "Tulm/Plan/Plan.h"
#include "Tulm/Plan/StateHandler.h"
#include "Tulm/Shape/FeatureRings.h"

#include <cmath>

namespace Tulm::Studio::IntegrationUI {

using filament::math::double3;
using Tulm::Plan::Object;
namespace FeatureEditing = Tulm::Impl::FeatureEditing;

namespace {

// Records finished gestures on objects and shapes as commands and computes the outlines of drawn
// rectangles and ellipses. The move entries refuse a drag that is too short and return whether
// they recorded something, which the dispatch uses to put dragged objects back. Vertex edits
// change the feature in place first and push the command afterwards; removal and the checked
// append restore a saved copy when the result is not acceptable. The drawing entries gather clicks
// as vertices of a preview through appendVertex until confirmDrawing makes the item and ends the
// drawing.
constexpr double kShortestDrag = 1e-4; // squared: 0.01 units

bool tooShort(const double3& delta) {
    return dot(delta, delta) < kShortestDrag;
}

// The number of the four kind lists that hold something.
int kindsOf(const Tulm::Plan::ViewRecord& selected) {
    // An empty selection gives 0, so a test for more than one kind catches just the mixed ones.
    return int(!selected.shapes.empty()) + int(!selected.labels.empty()) + int(!selected.graphNodes.empty()) +
           int(!selected.graphEdges.empty());
}

// The rotation of v about the unit axis n by `angle` (Rodrigues).
double3 rotated(const double3& v, const double3& n, double angle) {
    // The axis must have unit length. For v perpendicular to n the last term vanishes and the
    // result is v * cos + (n x v) * sin.
    const double c = std::cos(angle), s = std::sin(angle);
    return v * c + cross(n, v) * s + n * (dot(n, v) * (1.0 - c));
}

double3 unit(const double3& v) {
    const double l = length(v);
    // A zero vector comes back unchanged instead of being divided by zero.
    return l > 0.0 ? v / l : v;
}

// Appends the point to the preview's last segment and records it; false, leaving the preview as it was, when the
// preview then is no simple shape and `checked` asks for the test.
bool appendVertex(PlanCommiter::Record& record, Tulm::Plan::Shape& preview, const double3& point, bool checked) {
    // The insertion edits the feature in place, so the copy has to be taken before it.
    const Tulm::Impl::Feature before = preview.feature;
    const FeatureEditing::VertexLocator at =
        FeatureEditing::insertVertices(preview.feature, preview.vertexCount(), &point, 1);
    if (!at.valid() || (checked && !Tulm::Impl::isSimpleFeature(preview.feature))) {
        preview.feature = before;
        return false;
    }
    preview.flags |= Object::CHANGED;
    // The vertex is already in the feature; the command receives its location.
    record.commands->push<CommandPlanShapeVertexAdd>(&preview, at);
    return true;
}

// Makes the drawn geometry item and ends the drawing, in one undo group.
void confirmDrawing(PlanCommiter::Record& record, Tulm::Plan::Shape& preview, const double3* points, size_t count, bool asLines) {
    // On a layer that takes no geometry the preview keeps its vertices and the drawing stays open.
    if (!Layer::Accepts(record.layer, ItemType::Geometry)) {
        return;
    }
    CommandGroup group(*record.commands, commandText("Shape - Confirm"), PlanIcon::ShapeConfirm);
    // The drawing ends only once the item exists; otherwise the clicked points are kept.
    if (PlanCommiter::createGeometryItem({points, uint32_t(count), asLines}, record.layer, "")) {
        PlanCommiter::changeMode(&preview, record.delegator->context->interactionMode);
    }
}

} // namespace

namespace PlanCommiter {

// A delegator without a state handler counts as the key not being held.
bool Record::commandHeld() const {
    const Tulm::Plan::StateHandler* state = delegator->stateHandler();
    return state && state->commandHeld;
}

bool Record::confirmRequested() const {
    const Tulm::Plan::StateHandler* state = delegator->stateHandler();
    return state && state->confirmRequested;
}

bool Record::dragEnded() const {
    return delegator->gesture.dragEnded;
}

CommandBase* pushTranslate(Object* object, const double3& delta) {
    // Goes to MapCommands() directly, the same manager the dispatch puts into the record.
    return MapCommands().push<CommandPlanObjectTranslate>(object, delta);
}

CommandBase* pushTranslateTwin(Object* object, const double3& delta) {
    return pushTranslate(object, delta);
}

CommandBase* pushTranslateMultiple(Object* const* objects, size_t count, const double3& delta) {
    return MapCommands().push<CommandPlanObjectTranslateMultiple>(objects, count, delta);
}

bool moveObjects(Record& record, const Tulm::Plan::ViewRecord& selected, const double3& delta) {
    if (tooShort(delta) || selected.objects.empty()) {
        return false;
    }
    // A single object gets the simple command; several share one command and so one undo step.
    if (selected.objects.size() == 1) {
        record.commands->push<CommandPlanObjectTranslate>(selected.objects.front(), delta);
    } else {
        record.commands->push<CommandPlanObjectTranslateMultiple>(selected.objects.data(), selected.objects.size(),
                                                                   delta);
    }
    return true;
}

// Works on the whole selection; the record and the edge that was grabbed are not used. Beyond the
// length limit it reports success without further checks.
bool moveGraphEdge(Record&, Tulm::Plan::GraphEdge*, const Tulm::Plan::ViewRecord& selected, const double3& delta) {
    if (tooShort(delta)) {
        return false;
    }
    commitEdgeMove(selected.objects, delta);
    return true;
}

bool translateVertex(Record& record, Tulm::Plan::Shape* shape, int vertex, const double3& delta) {
    if (!shape || tooShort(delta)) {
        return false;
    }
    // The index is passed on unchecked; the dispatch calls this only for a vertex of at least 0.
    record.commands->push<CommandPlanShapeVertexTranslate>(shape, uint32_t(vertex), delta);
    return true;
}

bool translateEdge(Record& record, Tulm::Plan::Shape* shape, int segment, const double3& delta) {
    if (!shape || tooShort(delta)) {
        return false;
    }
    record.commands->push<CommandPlanShapeEdgeTranslate>(shape, int32_t(segment), delta);
    return true;
}

bool cloneObjects(Record& record, const Tulm::Plan::ViewRecord& selected) {
    Project* project = record.delegator->context ? record.delegator->context->project : nullptr;
    // A selection of mixed kinds is refused before anything is cloned or the selection is touched.
    if (!project || kindsOf(selected) > 1) {
        return false;
    }
    std::vector<Identifiable*>& clones = project->nextScratchList();
    {
        // The inner scope closes the group before the selection is replaced, so the group covers
        // just the clones and their moves.
        CommandGroup group(*record.commands, commandText("Object(s) - Clone"), PlanIcon::ObjectsClone);
        for (Object* object : selected.objects) {
            Item* item = ownerItem(object);
            Item* clone = item ? ItemAction::CloneInto(item, item->layer(), "") : nullptr;
            if (clone) {
                // There is no length limit here, unlike in the moves: a Ctrl-click without
                // movement leaves the clone exactly on its source.
                clone->translate(record.delta());
                clones.push_back(clone);
            }
        }
    }
    project->selection().Assign(clones);
    return !clones.empty();
}

void selectInRect(Record& record, const Tulm::Plan::ViewRecord* view) {
    Project* project = record.delegator->context ? record.delegator->context->project : nullptr;
    const Tulm::Plan::StateHandler* state = record.delegator->stateHandler();
    if (!project || !view || !state) {
        return;
    }
    const bool alt = state->isAltHeld();
    const bool shift = state->isShiftHeld();
    // The rectangle in the pixels of the view the drag went over, tested with that view's matrices (not with the
    // renderer's, which hold the view drawn last).
    const Tulm::Plan::Delegator::Channel& drag = record.delegator->drag;
    const PickRay& first = drag.snapshots[Tulm::Plan::Delegator::Channel::FIRST].pick.ray();
    const PickRay& current = drag.current().pick.ray();
    // Sorting the corners makes the drag direction irrelevant: from (200, 50) to (80, 120) the
    // rectangle runs from (80, 50) to (200, 120).
    const SelectionRect rect{std::min(first.x, current.x), std::min(first.y, current.y), std::max(first.x, current.x),
                             std::max(first.y, current.y)};
    Selection& selection = project->selection();
    // Without a modifier the rectangle replaces the selection, even when nothing lies inside it.
    if (!alt && !shift) {
        selection.Clear();
    }
    std::vector<Identifiable*>& inside = project->nextScratchList();
    for (Object* object : view->objects) {
        Item* item = ownerItem(object);
        // Graph edges are left out even when they lie inside the rectangle, as are items of other
        // layers.
        if (item && item->layer() == record.layer && !item->isGraphEdgeItem() &&
            item->isInsideRect(current.windowFromWorld, rect)) {
            inside.push_back(item);
        }
    }
    // Shift wins when both keys are held: the items are then added, not removed.
    if (shift || !alt) {
        EditState::selectMany(selection, inside.data(), inside.size());
    } else {
        selection.RemoveMany(inside.data(), inside.size());
    }
}

bool removeVertex(Record& record, Tulm::Plan::Shape* shape, int vertex) {
    // A triangle is refused, since two vertices enclose nothing; a shape of four may go down to
    // three.
    if (!shape || shape->vertexCount() <= 3 || vertex < 0 || vertex >= shape->vertexCount()) {
        return false;
    }
    const Tulm::Impl::Feature before = shape->feature;
    // Read before the removal, because afterwards the index stands for another vertex or none; the
    // command takes the point along.
    const double3 removed = shape->vertex(vertex);
    const FeatureEditing::VertexLocator at = FeatureEditing::removeVertex(shape->feature, vertex);
    // Removing a vertex makes its two neighbours adjacent. If they lie on the same spot, the
    // segment between them has no length and the shape is put back.
    if (!at.valid() || FeatureEditing::hasDegenerateSegment(shape->feature)) {
        shape->feature = before;
        return false;
    }
    shape->flags |= Object::CHANGED;
    record.commands->push<CommandPlanShapeVertexRemove>(shape, at, removed);
    return true;
}

bool insertVertex(Record& record, Tulm::Plan::Shape* shape, int segment, const double3& point) {
    int first = 0, second = 0;
    // Turns the segment number into the vertex numbers of its two ends; when that fails the shape
    // is left alone.
    if (!shape || !shape->segmentIndices(segment, first, second)) {
        return false;
    }
    // After the edge's first vertex: an edge index is a vertex index only in a shape of one segment.
    const FeatureEditing::VertexLocator at = FeatureEditing::insertVertices(shape->feature, first, &point, 1);
    if (!at.valid()) {
        return false;
    }
    shape->flags |= Object::CHANGED;
    record.commands->push<CommandPlanShapeVertexAdd>(shape, at);
    return true;
}

void stampPOI(Record& record, const double3& pointer) {
    Item* item = createPOIItem(pointer, record.layer);
    POIItem* poi = item ? item->asPOIItem() : nullptr;
    if (!poi) {
        return;
    }
    // The shape comes from the delegator's focus, not from the record's channel. With no shape
    // there the POI remains unlinked.
    const Tulm::Plan::Delegator::Target& focus = record.delegator->focus.primary;
    if (focus.hasElement() && focus.shape) {
        Item* owner = ownerItem(focus.shape);
        if (GeometryItem* geometry = owner ? owner->asGeometryItem() : nullptr) {
            poi->setLinkedGeometry(geometry);
            poi->update();
        }
    }
}

void drawShape(Record& record, Tulm::Plan::Shape* preview, const double3& pointer) {
    if (!preview) {
        return;
    }
    const bool asLines = record.delegator->context->GetFlag("shape.as.lines", false);
    const int n = preview->vertexCount();
    const bool click = record.dragEnded();
    // The comparison is exact, so closing needs the pointer at the very coordinates of the first
    // vertex. With three or more vertices such a click falls through to the confirmation; with
    // fewer it is tried as an ordinary vertex and left to the check in appendVertex.
    if (click && (n < 3 || pointer != preview->vertex(0))) {
        appendVertex(record, *preview, pointer, true);
        return;
    }
    // A line needs two points and an area three. When confirmed this way a line stays open, while
    // a click on its first vertex closes it.
    if (!click && !(record.confirmRequested() && n >= (asLines ? 2 : 3))) {
        return;
    }
    // A copy, so a closing point can be added without touching the preview, and so the points
    // outlast the preview's reset.
    std::vector<double3> points(preview->feature.vertices);
    if (asLines && click) {
        // Closed by a click on its first vertex: the line ends where it began.
        points.push_back(points.front());
    }
    confirmDrawing(record, *preview, points.data(), points.size(), asLines);
}

void drawPrimitive(Record& record, Tulm::Plan::Shape* preview, const double3& pointer) {
    if (!preview || !record.dragEnded()) {
        return;
    }
    const int tool = record.delegator->context->interactionMode;
    const int n = preview->vertexCount();
    // A corner on the last one gives an edge of no length: nothing to draw (and no direction for an ellipse).
    if (n > 0 && dot(pointer - preview->vertex(n - 1), pointer - preview->vertex(n - 1)) < 1e-8) {
        return;
    }
    // The first two clicks are stored in the preview. The third never becomes a vertex; it goes
    // straight into the outline as the last corner.
    if (n != 2) {
        appendVertex(record, *preview, pointer, false);
        return;
    }
    const bool asLines = record.delegator->context->GetFlag("shape.as.lines", false);
    const std::vector<double3>& points =
        buildPrimitiveOutline(tool, preview->vertex(0), preview->vertex(1), pointer, asLines);
    // The outline is empty for a mode other than 2 or 3, and then nothing is made.
    if (points.empty()) {
        return;
    }
    // The outline lives in a shared ring of scratch buffers that code called during the
    // confirmation may take again, so it is copied first.
    const std::vector<double3> copy(points);
    confirmDrawing(record, *preview, copy.data(), copy.size(), asLines);
}

void cancelDrawing(Record& record, int32_t tool) {
    // Without drawing state a null preview is passed and just the mode change remains.
    changeMode(record.drawing ? record.drawing->preview(record.drawing->tool) : nullptr, tool);
}

std::array<double3, 4> rectangleCorners(const double3& a, const double3& b, const double3& c) {
    // The fourth corner completes a parallelogram: (0, 0), (4, 0), (4, 2) give (0, 2). Right
    // angles are not enforced; they depend on where the third point lies.
    return {a, b, c, a + c - b};
}

std::array<double3, 32> ellipsePoints(const double3& center, const double3& axis1, const double3& axis2) {
    const double l1 = length(axis1), l2 = length(axis2);
    const double3 e1 = unit(axis1), e2 = unit(axis2);
    // The normal of the plane of both axes, so that the turning direction below stays in that
    // plane.
    const double3 n = unit(cross(e1, e2));
    // Starts half a step off the first axis. 32 steps of pi/16 make one full turn, so the points
    // are spread evenly in angle and the first is not repeated.
    double3 d = rotated(e1, n, M_PI / 32.0);
    std::array<double3, 32> points;
    for (double3& p : points) {
        // The axes are full widths, hence the factor 0.5. For perpendicular axes of lengths 4 and
        // 2 the first point lies about 1.99 along the first and 0.098 along the second from the
        // center.
        p = center + e1 * (l1 * dot(d, e1) * 0.5) + e2 * (l2 * dot(d, e2) * 0.5);
        d = rotated(d, n, M_PI / 16.0);
    }
    return points;
}

std::array<double3, 32> ellipseFromCorners(const double3& a, const double3& b, const double3& c) {
    // The center is the middle of the diagonal a-c, and the two sides meeting at b serve as axes.
    // For (0, 0), (4, 0), (4, 2) that is center (2, 1) with axes (0, 2) and (-4, 0).
    return ellipsePoints((a + c) * 0.5, c - b, a - b);
}

const std::vector<double3>& buildPrimitiveOutline(int type, const double3& a, const double3& b, const double3& pointer,
                                                  bool asLines) {
    // The caller gets a reference into the ring and has to copy the points if it needs them beyond
    // the next uses of the ring.
    std::vector<double3>& out = Tulm::Impl::ScratchBufferRing::next()->doubles;
    if (type == 2) {
        const auto corners = rectangleCorners(a, b, pointer);
        out.assign(corners.begin(), corners.end());
    } else if (type == 3) {
        const auto points = ellipseFromCorners(a, b, pointer);
        out.assign(points.begin(), points.end());
    }
    // A line does not close by itself, so the first point is repeated: a rectangle then has five
    // points and an ellipse 33.
    if (asLines && !out.empty()) {
        out.push_back(out.front());
    }
    return out;
}

} // namespace PlanCommiter

namespace PlanObjectCopies {

void clear(Tulm::Plan::Plan& plan) {
    plan.clearCopies();
}

} // namespace PlanObjectCopies

} // namespace Tulm::Studio::IntegrationUI
