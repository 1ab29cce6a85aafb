/*
 * Turns the SDL events queued on one window into input records and pushes them to that window's
 * input manager. The queue is taken out first, the window and drawable sizes are read once for the
 * whole batch, and the records are collected in arrival order before the first one is pushed.
 * Close events do not become records: they mark the window for closing and notify its nodes.
 */
#include "Tulm/Window/WindowEventHandler.h"

#include "Tulm/Input/InputManager.h"
#include "Tulm/Window/InputTranslator.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowNode.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace Tulm {

void WindowEventHandlerDefault::handle(Window* window) {
    if (!window) {
        return;
    }
    std::vector<SDL_Event> events = window->takeEvents();
    int windowWidth = 0;
    int windowHeight = 0;
    int drawableWidth = 0;
    int drawableHeight = 0;
    int mouseX = 0;
    int mouseY = 0;
    window->getSize(windowWidth, windowHeight);
    window->getDrawableSize(drawableWidth, drawableHeight);
    window->getMousePosition(mouseX, mouseY);
    InputManager* input = window->inputManager();
    const InputTranslator translator(windowWidth, windowHeight, drawableWidth, drawableHeight,
                                     input ? input->getState().mask : 0);

    // The batch opens with the pointer's present position, so there is a record even in a frame
    // without events.
    records.clear();
    records.push_back(translator.position(mouseX, mouseY, SDL_GetTicks()));
    for (size_t i = 0; i < events.size(); ++i) {
        SDL_Event& event = events[i];
        if (event.type == SDL_QUIT) {
            window->requestClose(true);
            // Nothing after a quit is translated; the records collected so far are still pushed
            // below.
            releaseDropText(events, i + 1);
            break;
        }
        switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                window->requestClose(true);
                // A close callback may detach nodes: walk a copy.
                const std::vector<WindowNode*> nodes = window->windowNodes();
                for (WindowNode* node : nodes) {
                    node->notifyClose();
                }
            }
            break;
        case SDL_TEXTEDITING:
            std::fputs("SDL_TEXTEDITING\n", stdout);
            break;
        case SDL_TEXTINPUT:
            std::fputs("SDL_TEXTINPUT\n", stdout);
            break;
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
            releaseDropText(event);
            break;
        default:
            translator.translate(event, records);
            break;
        }
    }
    // Without an input manager the records are built but go nowhere.
    if (input) {
        for (const InputRecord& record : records) {
            input->push(record);
        }
    }
}

} // namespace Tulm
