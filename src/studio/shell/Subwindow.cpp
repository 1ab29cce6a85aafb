/*
 * Opens an engine window through the context's window manager, equips it and from then on refers
 * to it by id. The lookup is repeated on each request, so a window the manager has dropped gives
 * null instead of a stale pointer.
 */
#include "studio/shell/Subwindow.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/WindowManager.h"
#include "studio/shell/WindowEventHandlerSubwindow.h"

#include <memory>

namespace Tulm::Studio {

const Tulm::WindowDescriptor& Subwindow::defaultDescriptor() {
    // Built on the first call and kept for the rest of the process, so the returned reference
    // stays valid.
    static const Tulm::WindowDescriptor descriptor = [] {
        Tulm::WindowDescriptor d;
        d.setTitle("Studio Subwindow ")
            .setX(0)
            .setY(0)
            .setWidth(1200)
            .setHeight(800)
            .setDisplay(-1)
            .setAllowHighDpi(true)
            .setResizable(true);
        return d;
    }();
    return descriptor;
}

bool Subwindow::create(Tulm::Context* owner, const Tulm::WindowDescriptor* descriptor) {
    // The flag is set only after full success, so a failed attempt can be repeated. It is not
    // cleared when the window goes away; a replacement window takes a new Subwindow.
    if (created) {
        return true;
    }
    Tulm::WindowManager* manager = owner ? owner->getWindowManager() : nullptr;
    if (!manager) {
        Tulm::Logger::warn("Studio::Subwindow::create() -> no window manager : {}", owner != nullptr);
        return false;
    }
    const int32_t id = manager->createWindow(descriptor ? descriptor : &defaultDescriptor());
    Tulm::Window* engineWindow = manager->findWindow(id);
    // Failure shows up in the lookup rather than in the returned id. The members are still
    // untouched at this point.
    if (!engineWindow) {
        Tulm::Logger::warn("Studio::Subwindow::create() -> window not created : {}", id);
        return false;
    }
    context = owner;
    windowId = id;
    window_ = engineWindow;
    engineWindow->setEventHandler(std::make_unique<WindowEventHandlerSubwindow>(this).release(), true);
    engineWindow->setClearOptions(0.0f, 0.0f, 0.0f, 1.0f, true, true);
    engineWindow->registerSkip({});
    created = true;
    return true;
}

void Subwindow::close() {
    if (Tulm::Window* engineWindow = window()) {
        engineWindow->requestClose(true);
    }
}

Tulm::Window* Subwindow::window(int32_t* id) const {
    // The id is written even when the result is null; before creation it is -1.
    if (id) {
        *id = windowId;
    }
    if (!context || windowId < 0) {
        return nullptr;
    }
    Tulm::WindowManager* manager = context->getWindowManager();
    return manager ? manager->findWindow(windowId) : nullptr;
}

} // namespace Tulm::Studio
