#pragma once

#include <math/vec2.h>

#include <cstdint>

namespace Tulm::VisualFSM {

class FSM;

// The node canvas that shows the current FSM, as the editing operations see it: it holds the nodes' positions
// (in grid space) while they are dragged, and knows the mouse. The canvas makes itself current while it exists;
// without one a state's stored position is all there is. Main thread only.
class NodeCanvas {
public:
    virtual ~NodeCanvas() = default;

    static NodeCanvas* current();
    static void setCurrent(NodeCanvas* canvas);

    // The machine whose nodes the canvas holds: node ids are only unique within one machine.
    virtual const FSM* shownFSM() const = 0;
    // False when the canvas has no node of that id.
    virtual bool nodeGridPosition(int32_t node, filament::math::float2& position) const = 0;
    virtual void setNodeGridPosition(int32_t node, filament::math::float2 position) = 0;
    // Whether the mouse is over the canvas rectangle (left and top edges inside, right and bottom outside), and
    // the grid point under it.
    virtual bool mouseInside() const = 0;
    virtual filament::math::float2 mouseGridPosition() const = 0;
};

} // namespace Tulm::VisualFSM
