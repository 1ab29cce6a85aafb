#pragma once

#include <math/vec2.h>

namespace Tulm::VisualFSM {

class FSM;
class State;

// What the state commands do to the canvas: only when it shows the state's machine, since node ids repeat from
// one machine to the next.

// Puts the state's node at the state's stored position.
void placeNode(const FSM& fsm, const State& state);
// Stores the node's position, as the canvas holds it, into the state.
void takeNodePosition(const FSM& fsm, State& state);
// Stores `position` into the state and puts its node there.
void setStatePosition(State& state, filament::math::float2 position);

} // namespace Tulm::VisualFSM
