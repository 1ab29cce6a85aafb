#pragma once

#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/TestContext.h"

// Every manager of the engine, as the program has them.
inline Tulm::Context* sharedContext() {
    return sharedContextWith(Tulm::ContextFactory::install);
}
