#include "Tulm/Core/Base.h"

#include "Tulm/Core/Context.h"

namespace Tulm {

Base::Base(Context* context, uint8_t type) : context(context), type(type) {
    context->registerObject(this);
}

Base::~Base() {
    // The event and tween managers queue the removal; it takes effect at their next update.
    context->releaseTarget(this);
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
