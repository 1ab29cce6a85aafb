#include "Tulm/Core/Base.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"

namespace Tulm {

Base::Base(Context* context, uint8_t type) : context(context), type(type) {
    context->registerObject(this);
}

Base::~Base() {
    // Both removals are queued and take effect at the managers' next update.
    if (EventManager* events = context->getEventManager()) {
        events->removeTarget(this);
    }
    if (TweenManager* tweens = context->getTweenManager()) {
        tweens->stopTarget(this);
    }
    context->unregisterObject(this);
}

void Base::destroy() {
    context->destroy(this);
}

void Base::setActive(bool active) {
    if (isActive() == active) {
        return;
    }
    flags = active ? (flags | ACTIVE) : (flags & ~ACTIVE);
    flags |= ACTIVITY_CHANGED;
}

} // namespace Tulm
