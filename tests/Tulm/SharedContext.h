#pragma once

#include "Tulm/Core/Context.h"

// One context on Filament's no-op back end for every test of the executable that needs one (making an engine is
// slow); ContextTest.cpp deletes it after the last test.
inline Tulm::Context*& sharedContextSlot() {
    static Tulm::Context* context = nullptr;
    return context;
}

inline Tulm::Context* sharedContext() {
    Tulm::Context*& context = sharedContextSlot();
    if (!context) {
        context = new Tulm::Context(nullptr, 4);
    }
    return context;
}
