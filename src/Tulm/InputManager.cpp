/*
 * Keeps a window's list of handler pointers behind one mutex, so that adding, removing and copying
 * may run on different threads. The list does not own its handlers, and one added twice stays
 * listed until it is removed twice.
 */
#include "Tulm/InputManager.h"

#include <algorithm>

namespace Tulm {

InputHandler* InputManager::addHandler(InputHandler* handler) {
    std::lock_guard<std::mutex> lock(handlerMutex);
    handlers.push_back(handler);
    changed = true;
    return handler;
}

bool InputManager::removeHandler(InputHandler* handler) {
    std::lock_guard<std::mutex> lock(handlerMutex);
    auto it = std::find(handlers.begin(), handlers.end(), handler);
    if (it == handlers.end()) {
        return false;
    }
    handlers.erase(it);
    changed = true;
    return true;
}

std::vector<InputHandler*> InputManager::handlerList() const {
    std::lock_guard<std::mutex> lock(handlerMutex);
    return handlers;
}

bool InputManager::handlersChanged() const {
    std::lock_guard<std::mutex> lock(handlerMutex);
    return changed;
}

} // namespace Tulm
