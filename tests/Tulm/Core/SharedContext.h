#pragma once

#include "Tulm/TestContext.h"

// The core alone: no manager is installed.
inline Tulm::Context* sharedContext() {
    return sharedContextWith([](Tulm::Context&) {});
}
