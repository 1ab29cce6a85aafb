#pragma once

#include "studio/editing/PlanCommiter.h"
#include "studio/editing/ShapeOperationContext.h"
#include "studio/plan/PlanDelegator.h"

#include "Tulm/Shape/FeatureFill.h"

#include <array>
#include <string>
#include <vector>

namespace Tulm::Studio {
class CommandBase;
class CommandManager;
} // namespace Tulm::Studio

namespace Tulm::Studio::IntegrationUI {

class GeometryItem;
class GraphEdgeItem;
class GraphNodeItem;
class Item;
class Layer;
class Stage;
struct ShapeTemplate;

// The plan's committer: turns a finished gesture of the plan view into undoable commands of the map editor,
// mostly one undo group per gesture. The commit dispatch builds one record a frame and calls the entries. Drawn
// shapes, stamped POIs and templates and drawn graphs go into the current layer; clones into their source's layer
// and the items of a dropped node into that node's layer. An entry whose layer refuses its item type records
// nothing. Main thread only.
namespace PlanCommiter {

struct Record {
    PlanDelegator* delegator = nullptr;
    Tulm::Plan::Delegator::Channel* channel = nullptr;
    CommandManager* commands = nullptr;
    PlanDelegator::DrawingState* drawing = nullptr;
    Stage* stage = nullptr;
    Layer* layer = nullptr;

    const filament::math::double3& pointer() const { return channel->current().pointerPoint; }
    const filament::math::double3& delta() const { return channel->current().delta; }
    bool commandHeld() const;
    bool confirmRequested() const;
    bool dragEnded() const;
};

// A drag's objects, vertices and edges: true when something was recorded (a drag shorter than 0.01 records
// nothing).
bool moveObjects(Record& record, const Tulm::Plan::ViewRecord& selected, const filament::math::double3& delta);
bool moveGraphEdge(Record& record, Tulm::Plan::GraphEdge* edge, const Tulm::Plan::ViewRecord& selected,
                   const filament::math::double3& delta);
bool translateVertex(Record& record, Tulm::Plan::Shape* shape, int vertex, const filament::math::double3& delta);
bool translateEdge(Record& record, Tulm::Plan::Shape* shape, int segment, const filament::math::double3& delta);
// Copies of a selection of one kind, moved by the drag, into their sources' layers; they become the selection.
bool cloneObjects(Record& record, const Tulm::Plan::ViewRecord& selected);
// Selects (Shift adds, Alt alone removes) the current layer's items inside the drag's rectangle, tested in the
// view of the drag.
void selectInRect(Record& record, const Tulm::Plan::ViewRecord* view);
// Only from a shape of more than three vertices, and never leaving a degenerate segment.
bool removeVertex(Record& record, Tulm::Plan::Shape* shape, int vertex);
// After the first vertex of the edge.
bool insertVertex(Record& record, Tulm::Plan::Shape* shape, int segment, const filament::math::double3& point);
// A POI at the pointer, linked to the shape under it.
void stampPOI(Record& record, const filament::math::double3& pointer);
// A click adds a vertex (refused when it makes the shape cross itself or doubles a vertex); a click on the first
// vertex of three or more, or the confirm request, makes the geometry item.
void drawShape(Record& record, Tulm::Plan::Shape* preview, const filament::math::double3& pointer);
// Two clicks set two corners, the third makes the rectangle or ellipse; a click that gives an edge shorter than
// 1e-4 is refused.
void drawPrimitive(Record& record, Tulm::Plan::Shape* preview, const filament::math::double3& pointer);
// Leaves the drawing tool for `tool`, cancelling its drawing in one undo group.
void cancelDrawing(Record& record, int32_t tool);

// A drop of a dragged graph node: move, merge, split an edge or draw a new link (Ctrl).
bool moveGraphNode(Record& record, Tulm::Plan::GraphNode* node, const Tulm::Plan::ViewRecord& selected,
                   const filament::math::double3& delta);
GraphNodeItem* placeGraphNode(Record& record, Tulm::Plan::GraphNode* node, const Tulm::Plan::ViewRecord& selected,
                              const filament::math::double3& delta);
// A click adds a vertex with what it was snapped to (Ctrl-click adds it and confirms); the confirm request makes
// the graph: a node per vertex (reusing nodes, splitting edges the vertices lie on) and edges between them.
void drawGraph(Record& record, Tulm::Plan::Shape* preview, const filament::math::double3& pointer);
GraphNodeItem* createGraphNode(const filament::math::double3& position, Layer* layer, const std::string& name = "");
GraphEdgeItem* createGraphEdge(GraphNodeItem* from, GraphNodeItem* to, Layer* layer, const std::string& name = "");

// The third click of the stamp tool lays the template's copies out over the three points and makes them immutable
// geometry items, united when the template says so. A third click that stamps nothing (no template, a layer that
// takes no shapes, an area too small for one copy) keeps the two corners and says why in `refusal`, which is
// emptied once the preview holds fewer than two corners.
void drawTemplate(Record& record, Tulm::Plan::Shape* preview, const filament::math::double3& pointer,
                  const ShapeTemplate* shapeTemplate, Tulm::Impl::FeatureFillOptions<double>& options,
                  std::string* refusal = nullptr);
GeometryItem* createTemplateCopy(const Tulm::Impl::Feature& feature, Layer* layer, const std::string& name);
// The layer, name and creation callback of the union's items.
using ShapeUnionContext = ShapeOperationContext;
// Replaces the items by the union of their shapes ("Shape - Union"); an empty or failed union keeps them.
bool unionShapes(const ShapeUnionContext& context, const std::vector<GeometryItem*>& items, uint8_t plane);

CommandBase* pushTranslate(Tulm::Plan::Object* object, const filament::math::double3& delta);
CommandBase* pushTranslateTwin(Tulm::Plan::Object* object, const filament::math::double3& delta);
CommandBase* pushTranslateMultiple(Tulm::Plan::Object* const* objects, size_t count,
                                   const filament::math::double3& delta);

// Outlines in a fresh scratch buffer: a rectangle (type 2) or an ellipse (type 3) from two corners and the
// pointer; with `asLines` the first point again at the end.
const std::vector<filament::math::double3>& buildPrimitiveOutline(int type, const filament::math::double3& a,
                                                                  const filament::math::double3& b,
                                                                  const filament::math::double3& pointer,
                                                                  bool asLines);
std::array<filament::math::double3, 4> rectangleCorners(const filament::math::double3& a,
                                                        const filament::math::double3& b,
                                                        const filament::math::double3& c);
// 32 points of the ellipse inscribed in the parallelogram a, b, c, a + c - b.
std::array<filament::math::double3, 32> ellipseFromCorners(const filament::math::double3& a,
                                                           const filament::math::double3& b,
                                                           const filament::math::double3& c);
std::array<filament::math::double3, 32> ellipsePoints(const filament::math::double3& center,
                                                      const filament::math::double3& axis1,
                                                      const filament::math::double3& axis2);

} // namespace PlanCommiter

namespace PlanObjectCopies {
// Empties the plan's working copies.
void clear(Tulm::Plan::Plan& plan);
} // namespace PlanObjectCopies

} // namespace Tulm::Studio::IntegrationUI
