/*
 * Gives the event tests a shared context with the event and tween managers installed.
 */
#pragma once

#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/TestContext.h"

inline Tulm::Context* sharedContext() {
    return sharedContextWith([](Tulm::Context& context) {
        Tulm::EventManager::install(context);
        Tulm::TweenManager::install(context);
    });
}
