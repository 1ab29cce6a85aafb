#pragma once

#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/ContextFactory.h"

// One context on Filament's no-op back end for every test of the executable that needs one (making an engine is
// slow). It lives until the process ends, so document objects torn down late still find it.
inline Tulm::Context* sharedContext() {
    static Tulm::Context* context = Tulm::ContextFactory::create(nullptr, 4).release();
    return context;
}
