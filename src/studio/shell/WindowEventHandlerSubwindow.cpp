/*
 * Turns the pending SDL events of one sub-window into a batch of input records and pushes it to
 * that window's input manager. The batch opens with the pointer position; key and text events go
 * through the shared text composer, and other input goes straight through the translator. Records
 * keep the order of their events. Focus and visibility changes switch the composer on or off.
 */
#include "studio/shell/WindowEventHandlerSubwindow.h"

#include "Tulm/Input/InputManager.h"
#include "Tulm/Window/InputTranslator.h"
#include "Tulm/Window/Window.h"
#include "studio/core/TextInputComposer.h"

#include <SDL2/SDL.h>

namespace Tulm::Studio {

void WindowEventHandlerSubwindow::handle(Tulm::Window* window) {
    if (!window) {
        return;
    }
    std::vector<SDL_Event> events = window->takeEvents();
    SDL_Window* sdl = window->sdlWindow();
    int windowWidth = 0;
    int windowHeight = 0;
    int drawableWidth = 0;
    int drawableHeight = 0;
    int mouseX = 0;
    int mouseY = 0;
    SDL_GetWindowSize(sdl, &windowWidth, &windowHeight);
    SDL_GL_GetDrawableSize(sdl, &drawableWidth, &drawableHeight);
    window->getMousePosition(mouseX, mouseY);
    InputManager* input = window->inputManager();
    // The same single-precision ratio as the main window, so that fractional scales map correctly.
    const InputTranslator translator(windowWidth, windowHeight, drawableWidth, drawableHeight,
                                     input ? input->getState().mask : 0);
    // The vector is a member so that its storage is reused; without the clear, the previous batch
    // would be pushed again.
    records.clear();
    records.push_back(translator.position(mouseX, mouseY, SDL_GetTicks()));

    TextInputComposer& composer = TextInputComposer::instance();
    composer.update();

    for (size_t i = 0; i < events.size(); ++i) {
        SDL_Event& event = events[i];
        if (event.type == SDL_QUIT) {
            // The events after a quit are not handled, but dropped files and texts among them own
            // memory that must still be freed.
            releaseDropText(events, i + 1);
            // This leaves the event loop, not the function: records gathered before the quit are
            // still pushed.
            break;
        }
        switch (event.type) {
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                composer.reset();
                break;
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_FOCUS_LOST:
                composer.deactivate();
                break;
            case SDL_WINDOWEVENT_CLOSE:
                window->setActive(false);
                window->setHidden(true);
                break;
            default:
                break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTEDITING:
        case SDL_TEXTINPUT:
            composer.routeKeyOrText(event, translator, records);
            break;
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
            // A drop yields no record here; its text is just released.
            releaseDropText(event);
            break;
        default:
            translator.translate(event, records);
            break;
        }
    }
    if (input) {
        for (const InputRecord& record : records) {
            input->push(record);
        }
    }
}

} // namespace Tulm::Studio
