#include "Tulm/Window/WindowManager.h"

#include "Tulm/Context.h"

#include <mutex>

namespace Tulm {

void WindowManager::initializeOnce() {
    static std::once_flag once;
    std::call_once(once, [] {});
}

WindowManager* WindowManager::create(Context* context, void* nativeWindow) {
    auto* manager = new WindowManager(context);
    // Adopting a native window comes with the engine windows; until then every slot is cleared.
    (void)nativeWindow;
    context->setCurrentWindowSlots(nullptr, nullptr, nullptr, nullptr, nullptr);
    return manager;
}

WindowManager::WindowManager(Context* context) : owner(context) {}

WindowManager::~WindowManager() = default;

} // namespace Tulm
