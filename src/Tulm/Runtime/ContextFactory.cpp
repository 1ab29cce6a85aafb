#include "Tulm/Runtime/ContextFactory.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/Text/FontRegistry.h"
#include "Tulm/Window/WindowManager.h"

namespace Tulm {

std::unique_ptr<Context> ContextFactory::create(void* nativeWindow, uint8_t backend) {
    auto context = std::make_unique<Context>(nativeWindow, backend);
    install(*context);
    return context;
}

void ContextFactory::install(Context& context) {
    WindowManager::install(context);
    NodeManager::install(context);
    ResourceManager::install(context);
    EventManager::install(context);
    TweenManager::install(context);
    // Registered fonts are deleted with the context, before its engine.
    FontRegistry::install(context);
    // Draw lists are nodes: the node manager comes first.
    DrawList::install(context);
}

} // namespace Tulm
