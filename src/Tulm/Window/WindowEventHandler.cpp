#include "Tulm/Window/WindowEventHandler.h"

#include "Tulm/Window/Window.h"

#include <SDL2/SDL.h>

namespace Tulm {

void WindowEventHandlerDefault::handle(Window* window) {
    if (!window) {
        return;
    }
    for (SDL_Event& event : window->takeEvents()) {
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
            SDL_free(event.drop.file);
        }
    }
}

} // namespace Tulm
