/*
 * Keeps a state's stored position and its canvas node in step. Each function first asks `canvasOf`
 * for the current canvas and leaves the canvas alone when there is none or it shows another
 * machine.
 */
#include "studio/fsm/CanvasPlacement.h"

#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/NodeCanvas.h"
#include "Tulm/VisualFSM/State.h"

namespace Tulm::VisualFSM {

namespace {

NodeCanvas* canvasOf(const FSM* fsm) {
    NodeCanvas* canvas = NodeCanvas::current();
    return (canvas && fsm && canvas->shownFSM() == fsm) ? canvas : nullptr;
}

} // namespace

void placeNode(const FSM& fsm, const State& state) {
    if (NodeCanvas* canvas = canvasOf(&fsm)) {
        canvas->setNodeGridPosition(state.id, state.position);
    }
}

// Without a matching canvas or a known node, the state keeps its stored position.
void takeNodePosition(const FSM& fsm, State& state) {
    filament::math::float2 position;
    if (NodeCanvas* canvas = canvasOf(&fsm); canvas && canvas->nodeGridPosition(state.id, position)) {
        state.position = position;
    }
}

void setStatePosition(State& state, filament::math::float2 position) {
    state.position = position;
    if (NodeCanvas* canvas = canvasOf(state.fsm)) {
        canvas->setNodeGridPosition(state.id, position);
    }
}

} // namespace Tulm::VisualFSM
