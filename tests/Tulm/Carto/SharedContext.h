/*
 * Gives tests a Tulm context equipped with the services that atlases and panels look up, by
 * passing an installer function to the shared context helper.
 */
#pragma once

#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/Resource/LoaderImage.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/TestContext.h"
#include "Tulm/Text/FontRegistry.h"

#include <memory>

// The managers the info panels use: nodes, tweens, resources with the image loader, fonts.
inline void installCartoServices(Tulm::Context& context) {
    Tulm::NodeManager::install(context);
    Tulm::EventManager::install(context);
    Tulm::TweenManager::install(context);
    Tulm::ResourceManager* resources = Tulm::ResourceManager::install(context);
    // The resource manager has to be installed first, since the loader is registered on it; the
    // unique_ptr hands over ownership.
    resources->addLoader(std::make_unique<Tulm::LoaderImage>(&context), {"jpg", "jpeg", "png"});
    Tulm::FontRegistry::install(context);
}

inline Tulm::Context* sharedContext() {
    return sharedContextWith(installCartoServices);
}
