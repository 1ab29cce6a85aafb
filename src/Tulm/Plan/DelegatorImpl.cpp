/*
 * Turns the plan node's flag word into gesture booleans and keeps or empties the four channels to
 * match. `prepare` has to run before `finish` in a frame, because `finish` reads the booleans it
 * decoded. Drag and focus can last over several frames, whereas hover and tap are emptied at each
 * `finish`.
 */
#include "Tulm/Plan/DelegatorImpl.h"

#include "Tulm/Core/Crc32.h"
#include "Tulm/Plan/Plan.h"
#include "Tulm/Scene/InteractableNode.h"

namespace Tulm::Plan {

namespace {

using N = InteractableNode;

} // namespace

void DelegatorImpl::prepare() {
    // Without a plan the word is 0, so every gesture is false and all four channels are reset.
    const uint64_t f = plan ? plan->flags : 0;
    GestureFlags& g = gesture;
    g.dragBegan = f & N::PRESSED;
    g.dragMoved = f & N::DRAGGED;
    g.dragHeld = f & N::HELD;
    g.dragEnded = f & N::RELEASED;
    g.dragState5 = f & N::PRESS_CANCELLED;
    g.dragging = f & N::PRESS_STATES;
    g.dragLive = f & (N::PRESSED | N::DRAGGED | N::HELD);
    g.pointerEntered = f & N::HOVER_ENTERED;
    g.pointerMoved = f & N::HOVER_MOVED;
    g.pointerState3 = f & N::HOVERING;
    g.pointerLeft = f & N::HOVER_LEFT;
    g.pointerState5 = f & N::HOVER_CANCELLED;
    g.hovering = f & N::HOVER_STATES;
    g.pointerLive = f & (N::HOVER_ENTERED | N::HOVER_MOVED | N::HOVERING);
    g.tapped = f & N::TAPPED;
    if (g.dragging) {
        g.anyGesture = true;
        drag.refresh();
    } else {
        g.anyGesture = (f & (N::HOVER_STATES | N::TAPPED)) != 0;
        drag.reset();
    }
    g.hovering ? hover.refresh() : hover.reset();
    g.tapped ? tap.refresh() : tap.reset();
    g.anyGesture ? focus.refresh() : focus.reset();
}

void DelegatorImpl::finish() {
    tap.reset();
    hover.reset();
    // The ended drag keeps its target from `prepare` up to this point, so work in between can
    // still use it.
    if (gesture.dragEnded || gesture.dragState5) {
        drag.reset();
        focus.reset();
    }
}

uint32_t DelegatorImpl::checksum(uint32_t seed) {
    const Channel* channels[4] = {&drag, &focus, &hover, &tap};
    uint32_t c = seed;
    for (const Channel* channel : channels) {
        const Object* object = channel->primary.object;
        // Hashes the pointer's own bytes, not the object's content, so values compare only within
        // one run of the program.
        c = crc32(c, &object, sizeof object);
    }
    for (const Channel* channel : channels) {
        const int32_t indices[3] = {channel->primary.vertex, channel->primary.segment, channel->primary.body};
        c = crc32(c, indices, sizeof indices);
    }
    return c;
}

} // namespace Tulm::Plan
