#pragma once

#include "studio/document/DocumentMath.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Plan {
class Object;
class Shape;
} // namespace Tulm::Plan

namespace Tulm::Studio::IntegrationUI {

class GeometryItem;
class Item;
class Layer;

// The pieces of the plan's committer that turn finished drawings and drags into items and undoable commands.
// Main thread only.
namespace PlanCommiter {

// A drawn shape: its vertices, and whether it is an open line rather than an area.
struct DrawnShape {
    const double3* vertices = nullptr;
    uint32_t count = 0;
    bool asLines = false;
};

// A geometry item in the layer holding the drawn shape as one open line or closed ring; null when the layer takes
// no geometry items.
Item* createGeometryItem(const DrawnShape& drawn, Layer* layer, const std::string& name);
// A POI item with an empty name at the position; null when the layer takes no POIs.
Item* createPOIItem(const double3& position, Layer* layer);
// Sets the tool mode; with a drawing in progress, cancels it and changes the mode in one undo group.
void changeMode(Tulm::Plan::Shape* drawing, int32_t newMode);
// Records the drag of graph edges: one translation per end node (a node shared by edges once), and the unlinking
// of every moved node that was linked to a geometry, as one "Graph - Move Edge" entry.
void commitEdgeMove(const std::vector<Tulm::Plan::Object*>& dragged, const double3& translation);

} // namespace PlanCommiter

} // namespace Tulm::Studio::IntegrationUI
