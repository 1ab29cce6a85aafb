#pragma once

#include "studio/panels/EditableBase.h"

#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class GraphNodeItem;
class Project;

// The inspector panel of a route-graph node: weight, transit type and constraint, its joints to transit nodes on
// other stages (direction, go to, remove) and a picker that joins it to a further one.
class EditableGraphNodeItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    GraphNodeItem* last = nullptr;
};

// The candidates of the joint picker, shared by every node panel: rebuilt when the search text, the node or the
// project's graph-node change hash changes.
struct JointPicker {
    GraphNodeItem* node = nullptr;
    int32_t changeHash = 0;
    char search[256] = {};
    std::vector<GraphNodeItem*> candidates;
    GraphNodeItem* chosen = nullptr;

    static JointPicker& instance();
    // Draws the search field and the list; the node chosen this frame, or null.
    GraphNodeItem* render(GraphNodeItem* node);
};

// The transit type with its defaults: escalators, elevators and stairways get the barometer constraint and weight
// 10; entrances direct transition, every other type none, both weight 1. Marks what changed.
void ApplyTransitType(GraphNodeItem& node, int32_t type);
// The nodes the picker offers: alive, of the node's transit type, on another layer, not yet joined to it, in the
// project's type order.
std::vector<GraphNodeItem*> JointCandidates(const Project& project, const GraphNodeItem& node);
// The glyph of a joint's direction button; "?" for a joint stored on one side only.
const char* JointDirectionGlyph(const GraphNodeItem& node, const GraphNodeItem& other);
// The names of the sixteen transit types and four constraints.
const char* const* TransitTypeNames();
const char* const* TransitConstraintNames();
inline constexpr int kTransitTypeCount = 16;
inline constexpr int kTransitConstraintCount = 4;

} // namespace Tulm::Studio::IntegrationUI
