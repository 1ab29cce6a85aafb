#pragma once

#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/TestContext.h"

// Every manager of the engine, as the studio has them: documents load resources and draw.
inline Tulm::Context* sharedContext() {
    return sharedContextWith(Tulm::ContextFactory::install);
}
