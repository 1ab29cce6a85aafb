#pragma once

#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/TestContext.h"

// The scene graph's managers; the format nodes need no more.
inline void installSceneServices(Tulm::Context& context) {
    Tulm::NodeManager::install(context);
    Tulm::EventManager::install(context);
    Tulm::TweenManager::install(context);
}

inline Tulm::Context* sharedContext() {
    return sharedContextWith(installSceneServices);
}
