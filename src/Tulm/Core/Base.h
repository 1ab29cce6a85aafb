#pragma once

#include <cstdint>

namespace Tulm {

class Context;

// Type ids of engine objects, as the registry dump names them.
enum BaseType : uint8_t {
    BASE = 0,
    SCREEN = 1,
    NODE = 16,
    MODEL = 17,
    PROTOTYPE = 18,
    TEXT = 19,
    GIZMO = 30,
    DRAW_LIST = 31,
    LIGHT = 32,
    IBL_TYPE = 33,
    SKYBOX = 34,
    SHADOW_PLANE = 35,
};

// The root of every engine object (screens, nodes, models, draw lists, lights...). An object knows its context,
// carries a 64-bit flag word and a type id, and is in the context's live-object set for its whole life, so that
// `Context::destroy` is safe even when the caller does not know whether the object still exists, and the context
// can delete whatever is left when it goes.
class Base {
public:
    static constexpr uint64_t UPDATED = 0x2;
    static constexpr uint64_t ACTIVITY_CHANGED = 0x20;
    static constexpr uint64_t ACTIVE = 0x40;
    static constexpr uint64_t INPUT_ENABLED = 0x80000;

    Base(Context* context, uint8_t type);
    virtual ~Base();

    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    // Destroys this object through its context; the object may be gone afterwards.
    void destroy();

    void setActive(bool active);
    bool isActive() const { return (flags & ACTIVE) != 0; }

    Context* getContext() const { return context; }
    uint8_t getType() const { return type; }

    uint64_t flags = ACTIVE;

protected:
    Context* const context;
    uint8_t type;
};

} // namespace Tulm
