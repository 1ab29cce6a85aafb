/*
 * Picking runs in two steps that share one visitor: the input `receive` refills its candidate list
 * through `collect`, and both that method and the gesture `receive` then query the list through
 * `pickFirst`. A gesture therefore picks among the nodes gathered by the last input pass, and
 * needs one to have run. Node pointers kept between calls go through `alive` before use, and
 * notifications go through `notify`, because a hook may destroy nodes. Hover and gestures keep
 * separate contexts, so aiming one leaves the other's ray alone.
 */
#include "Tulm/Scene/PickHandler.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Input/Gesture.h"
#include "Tulm/Input/InputState.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/CameraMatrices.h"
#include "Tulm/Scene/InteractableNode.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

namespace Tulm {

// `screen` must not be null: its context is read here to build the visitor.
PickHandler::PickHandler(Screen* screen) : screen(screen), visitor(std::make_unique<PickVisitor>(screen->getContext())) {}

PickHandler::~PickHandler() = default;

void PickHandler::addGesture(uint16_t type) {
    acceptedGestures.insert(type);
}

// Takes the pointer by reference so that a dead node is also cleared in the field it came from,
// not just in the result.
Node* PickHandler::alive(Node*& node) {
    if (node && !screen->getContext()->isLive(node)) {
        node = nullptr;
    }
    return node;
}

Node* PickHandler::getHovered() {
    return alive(hovered);
}

Node* PickHandler::getCaptured() {
    return alive(captured);
}

// A hook may destroy nodes, this one or the next to be told.
void PickHandler::notify(Node* node, uint32_t bits, PickContext& context) {
    if (screen->getContext()->isLive(node)) {
        node->handleEvent(bits, context);
    }
}

void PickHandler::collect() {
    Camera* camera = screen->getCamera();
    visitor->viewProjection = camera->getProjection() * viewFromModel(camera->getModelMatrix());
    // Cleared before the early return below, so a screen without a scene or root leaves no old
    // candidates to pick.
    visitor->clear();
    // Only the nodes this screen shows: its group, its view in the group, its scene's layers.
    uint32_t mask = 0xFFFFFFFFu;
    // Bits 0-15 select the view, bits 16-23 the group and bits 24-31 the scene's layers. An index
    // out of range leaves its bits all set, which restricts nothing. With `contextIndex` 3,
    // `groupIndex` 2 and layer bits 0x01000000 the result is 0x01040008.
    if (screen->contextIndex >= 0 && screen->contextIndex < 16) {
        mask = (mask & ~0xFFFFu) | (1u << screen->contextIndex);
    }
    if (screen->groupIndex >= 0 && screen->groupIndex < 8) {
        mask = (mask & ~0xFF0000u) | (1u << (16 + screen->groupIndex));
    }
    Scene* scene = screen->getScene();
    if (!scene || !scene->getRoot()) {
        return;
    }
    visitor->mask = (mask & 0x00FFFFFFu) | (scene->getVisitor()->mask & 0xFF000000u);
    scene->getRoot()->visit(*visitor);
}

Node* PickHandler::pickFirst(PickContext& context, uint32_t eventBits) {
    // The query object is reused from pick to pick, so what an earlier one left in these fields
    // must be reset first.
    query.redirect = nullptr;
    query.context = &context;
    query.eventBits = eventBits;
    query.stop = false;
    visitor->query(query, MAX_HITS);
    return query.hits.empty() ? nullptr : query.hits.front().node;
}

bool PickHandler::receive(InputHandler&, const InputState& state, float) {
    if (!(flags & ENABLED) || !(screen->InputHandler::flags & Screen::POINTER_OVER)) {
        return false;
    }
    // Runs even without HOVER_PICKING, since gesture picks draw on the same candidates.
    collect();
    if (!(flags & HOVER_PICKING)) {
        return true;
    }
    PickVisitor::aim(hoverContext, screen, state.position.x, state.position.y);
    Node* h = pickFirst(hoverContext, PickEvent::HOVER_GROUP);
    Node* old = alive(hovered);
    auto tell = [&](Node* node, uint32_t bits) {
        if (!(node->flags & InteractableNode::MUTE_HOVER)) {
            notify(node, bits, hoverContext);
        }
    };
    if (!h) {
        if (old) {
            tell(old, PickEvent::HOVER_LEAVE);
        }
        hovered = nullptr;
    } else if (h == old) {
        tell(h, PickEvent::HOVER_MOVE);
    } else {
        if (old) {
            tell(old, PickEvent::HOVER_LEAVE);
        }
        // Stored before the notification, so a hook that calls `getHovered` during HOVER_ENTER
        // already gets the new node.
        hovered = h;
        tell(h, PickEvent::HOVER_ENTER);
    }
    return true;
}

void PickHandler::post(uint16_t type, Node* source, Gesture& gesture) {
    Event* event = EventManager::EventPool::acquire();
    event->type = type;
    event->source = source;
    event->target = nullptr;
    // Filled before posting: a posted event may be dispatched at any time.
    event->setPayload(&gesture);
    screen->getContext()->getEventManager()->post(event);
}

bool PickHandler::receive(InputHandler&, GestureHandler&, Gesture& gesture) {
    if (!(flags & ENABLED)) {
        return false;
    }
    if (!acceptedGestures.count(gesture.type)) {
        return true;
    }
    if ((flags & PRIMARY_BUTTON_ONLY) && !(gesture.mask & InputState::LEFT_BUTTON)) {
        return false;
    }
    if (gesture.type != Gesture::DRAG && gesture.type != Gesture::TAP && gesture.type != Gesture::LONG_PRESS) {
        return true;
    }
    if (!screen->getScene()) {
        return false;
    }

    // A drag phase not listed here keeps the bits at 0 and ends in the BAD_PHASE branch below.
    uint32_t bits = 0;
    if (gesture.type == Gesture::DRAG) {
        switch (gesture.phase) {
        case Gesture::BEGAN: bits = PickEvent::PRESS; break;
        case Gesture::MOVED: bits = PickEvent::DRAG; break;
        case Gesture::HELD: bits = PickEvent::HOLD; break;
        case Gesture::ENDED: bits = PickEvent::RELEASE; break;
        default: break;
        }
    } else {
        bits = gesture.type == Gesture::TAP ? PickEvent::TAP : PickEvent::LONG_PRESS;
    }
    // Aimed for every phase: a drag's later notifications go to `captured`, not to `h`, but carry
    // the ray at the current position.
    PickVisitor::aim(gestureContext, screen, gesture.current[0].x, gesture.current[0].y);
    Node* h = pickFirst(gestureContext, bits);
    Node* old = alive(captured);

    // Posted for a miss too, with a null source, and before the capture changes.
    if ((flags & POST_EVENTS) && gesture.type != Gesture::DRAG) {
        post(gesture.type == Gesture::TAP ? EVENT_TAP : EVENT_LONG_PRESS, h, gesture);
    }

    auto focusMuted = [](Node* node) { return (node->flags & InteractableNode::MUTE_FOCUS) != 0; };
    auto pressMuted = [](Node* node) { return (node->flags & InteractableNode::MUTE_PRESS) != 0; };

    if (gesture.type == Gesture::DRAG) {
        switch (gesture.phase) {
        case Gesture::BEGAN:
            // A press on empty space keeps the captured node and its focus, and leaves `consumed`
            // untouched. On a hit the order is BLUR, FOCUS, PRESS; pressing the captured node
            // again repeats FOCUS without a BLUR.
            if (h) {
                if (old && old != h && !focusMuted(old)) {
                    notify(old, PickEvent::BLUR, gestureContext);
                }
                captured = h;
                flags |= CAPTURING;
                if (!focusMuted(h)) {
                    notify(h, PickEvent::FOCUS, gestureContext);
                }
                if (!pressMuted(h)) {
                    notify(h, PickEvent::PRESS, gestureContext);
                }
                gesture.consumed = 1;
            }
            break;
        case Gesture::MOVED:
        case Gesture::HELD:
            // CAPTURING shows that a press hit a node; without it, a drag begun on empty space
            // would be sent to the node captured earlier.
            if (old && (flags & CAPTURING)) {
                if (!pressMuted(old)) {
                    notify(old, gesture.phase == Gesture::MOVED ? PickEvent::DRAG : PickEvent::HOLD, gestureContext);
                }
                gesture.consumed = 1;
            }
            break;
        case Gesture::ENDED:
            // `captured` is kept after the release, so the node stays focused until another press,
            // tap or long press changes it.
            flags &= ~(CAPTURING | BAD_PHASE);
            if (old) {
                if (!pressMuted(old)) {
                    notify(old, PickEvent::RELEASE, gestureContext);
                }
                gesture.consumed = 1;
            }
            break;
        default:
            flags |= BAD_PHASE;
            break;
        }
        return true;
    }

    // Unlike a drag's press, a tap or long press that misses drops the capture: the old node gets
    // BLUR and `captured` becomes null.
    if (h != old) {
        if (old && !focusMuted(old)) {
            notify(old, PickEvent::BLUR, gestureContext);
        }
        captured = h;
        if (h) {
            if (!focusMuted(h)) {
                notify(h, PickEvent::FOCUS, gestureContext);
            }
            gesture.consumed = 1;
        }
    }
    if (gesture.type == Gesture::TAP) {
        // `captured` equals `h` by now, whether or not it changed above, so TAP reaches the node
        // under the pointer, after any FOCUS. The mute flags are not consulted for it, and the tap
        // is consumed even on a miss.
        if (captured) {
            notify(captured, PickEvent::TAP, gestureContext);
        }
        gesture.consumed = 1;
    }
    return true;
}

} // namespace Tulm
