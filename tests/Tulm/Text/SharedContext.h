/*
 * Gives the text tests a context with the managers they need; a test that makes its own context
 * calls installTextServices on it before loading fonts, as the shared one does.
 */
#pragma once

#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/TestContext.h"
#include "Tulm/Text/FontRegistry.h"

// The text library's managers and those below it.
inline void installTextServices(Tulm::Context& context) {
    Tulm::NodeManager::install(context);
    Tulm::EventManager::install(context);
    Tulm::TweenManager::install(context);
    Tulm::ResourceManager::install(context);
    Tulm::FontRegistry::install(context);
}

inline Tulm::Context* sharedContext() {
    return sharedContextWith(installTextServices);
}
