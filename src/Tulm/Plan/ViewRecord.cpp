/*
 * Sorts plan objects into one list per kind by their flag bits, with `members` as the gate that
 * admits an object once between clears.
 */
#include "Tulm/Plan/ViewRecord.h"

#include "Tulm/Plan/GraphEdge.h"
#include "Tulm/Plan/Label.h"
#include "Tulm/Plan/Shape.h"

namespace Tulm::Plan {

ViewRecord::ViewRecord() : members(16) {
    members.max_load_factor(0.5f);
}

void ViewRecord::addObject(Object* object) {
    const uint32_t f = object ? object->flags : 0;
    // The kind test runs first, so null, whose flags read as 0, never enters `members`.
    if (!(f & Object::KIND_MASK) || !members.insert(object).second) {
        return;
    }
    if (f & Object::KIND_SHAPE) {
        shapes.push_back(static_cast<Shape*>(object));
    } else if (f & Object::KIND_LABEL) {
        labels.push_back(static_cast<Label*>(object));
    } else if (f & Object::KIND_GRAPH_NODE) {
        graphNodes.push_back(static_cast<GraphNode*>(object));
    } else {
        // Whatever kind bit remains lands here, so a new kind needs its own branch above.
        graphEdges.push_back(static_cast<GraphEdge*>(object));
    }
    objects.push_back(object);
}

void ViewRecord::clear() {
    objects.clear();
    shapes.clear();
    labels.clear();
    graphNodes.clear();
    graphEdges.clear();
    members.clear();
}

} // namespace Tulm::Plan
