#pragma once

#include <cstdint>

namespace Tulm {

class Base;

// A manager that a library above the core installs into a context (the window, node, resource, event and tween
// managers, and the font registry's keeper). The context owns it and deletes it at its slot's place in the teardown, so the core never needs the
// manager's own header.
class ContextService {
public:
    // The context's slots, in the order it deletes their managers.
    enum Slot : uint8_t {
        WINDOW_MANAGER_SLOT,
        NODE_MANAGER_SLOT,
        RESOURCE_MANAGER_SLOT,
        EVENT_MANAGER_SLOT,
        TWEEN_MANAGER_SLOT,
        FONT_REGISTRY_SLOT,
        SLOT_COUNT
    };

    virtual ~ContextService() = default;

    // An engine object of the context is being deleted: drop whatever still refers to it. Called from `Base`'s
    // destructor, on the thread that deletes the object.
    virtual void releaseTarget(Base* target) {}
};

} // namespace Tulm
