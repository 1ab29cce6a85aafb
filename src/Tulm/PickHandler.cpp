/*
 * Answers false to every input state and gesture it is offered.
 */
#include "Tulm/PickHandler.h"

namespace Tulm {

bool PickHandler::receive(InputHandler&, const InputState&, float) {
    return false;
}

bool PickHandler::receive(InputHandler&, GestureHandler&, Gesture&) {
    return false;
}

} // namespace Tulm
