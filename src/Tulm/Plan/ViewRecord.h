#pragma once

#include "Tulm/Core/PointerHash.h"

#include <tsl/robin_set.h>

#include <vector>

namespace Tulm::Plan {

class GraphEdge;
class GraphNode;
class Label;
class Object;
class Shape;

// The plan objects one view shows (none owned), in the order they were added and per kind, with a set that keeps
// adding constant-time and free of duplicates. Refilled every frame without giving its storage back. Main thread
// only.
class ViewRecord {
public:
    ViewRecord();

    // An object already added, or one without a kind bit, is not added.
    void addObject(Object* object);
    void clear();
    bool contains(const Object* object) const { return members.contains(object); }

    std::vector<Object*> objects;
    std::vector<Shape*> shapes;
    std::vector<Label*> labels;
    std::vector<GraphNode*> graphNodes;
    std::vector<GraphEdge*> graphEdges;
    tsl::robin_set<const Object*, PointerHash> members;
};

} // namespace Tulm::Plan
