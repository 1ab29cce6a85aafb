#pragma once

#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/TestContext.h"

// The resource library's managers and those of the scene graph below it.
inline void installResourceServices(Tulm::Context& context) {
    Tulm::NodeManager::install(context);
    Tulm::EventManager::install(context);
    Tulm::TweenManager::install(context);
    Tulm::ResourceManager::install(context);
}

inline Tulm::Context* sharedContext() {
    return sharedContextWith(installResourceServices);
}
