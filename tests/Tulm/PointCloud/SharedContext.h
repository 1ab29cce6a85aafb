#pragma once

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/TestContext.h"

// The scene graph's managers, the resource manager (clouds resolve their paths through it) and the draw lists.
inline void installPointCloudServices(Tulm::Context& context) {
    Tulm::NodeManager::install(context);
    Tulm::EventManager::install(context);
    Tulm::TweenManager::install(context);
    Tulm::ResourceManager::install(context);
    Tulm::DrawList::install(context);
}

inline Tulm::Context* sharedContext() {
    return sharedContextWith(installPointCloudServices);
}
