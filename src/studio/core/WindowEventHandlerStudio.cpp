/*
 * Handles one window's pending SDL events in a single pass and keeps the owner's window state
 * current. Key, text and pointer events become input records, with text composition going through
 * the shared composer, and the records reach the input manager after the event loop. Composition,
 * size changes and dropped files follow in that order, unless a quit or an unhandled close ended
 * the pass early. The composer must be updated before the first event and flushed after the last.
 */
#include "studio/core/WindowEventHandlerStudio.h"

#include "Tulm/Input/InputManager.h"
#include "Tulm/Window/InputTranslator.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowManager.h"
#include "studio/core/TextInputComposer.h"

#include <SDL2/SDL.h>

namespace Tulm::Studio {

WindowEventHandlerStudio::WindowEventHandlerStudio(Owner owner) : owner(std::move(owner)) {}

// Shows the cursor chosen by `cursorIndex`; a negative index, one past the list or an empty slot
// hides the pointer instead.
void WindowEventHandlerStudio::applyCursor() {
    const int32_t index = owner.cursorIndex;
    if (index >= 0 && static_cast<size_t>(index) < owner.cursors.size() && owner.cursors[index]) {
        // Setting it again redefines the X cursor and flushes to the server at every pass, idle ones too.
        if (SDL_GetCursor() != owner.cursors[index]) {
            SDL_SetCursor(owner.cursors[index]);
        }
        // A frame that asked for no cursor hid it: show it again, or it would stay hidden for good.
        if (SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE) {
            SDL_ShowCursor(SDL_ENABLE);
        }
    } else {
        SDL_ShowCursor(SDL_DISABLE);
    }
}

// Runs one pass for `window`; null does nothing. Without an input manager the events still drive
// the composer, flags and callbacks, but the records go nowhere.
void WindowEventHandlerStudio::handle(Tulm::Window* window) {
    if (!window) {
        return;
    }
    droppedFiles.clear();
    std::vector<SDL_Event> events = window->takeEvents();
    SDL_Window* sdl = window->sdlWindow();
    int windowWidth = 0;
    int windowHeight = 0;
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GetWindowSize(sdl, &windowWidth, &windowHeight);
    SDL_GL_GetDrawableSize(sdl, &drawableWidth, &drawableHeight);
    applyCursor();

    InputManager* input = window->inputManager();
    // Built once from the sizes read above, so the whole batch is translated with one geometry; a
    // size change noticed at the end of this pass counts from the next one.
    const InputTranslator translator(windowWidth, windowHeight, drawableWidth, drawableHeight,
                                     input ? input->getState().mask : 0);
    int mouseX = 0;
    int mouseY = 0;
    window->getMousePosition(mouseX, mouseY);
    records.clear();
    // The pointer position leads the batch, so even a pass without events delivers one record.
    records.push_back(translator.position(mouseX, mouseY, SDL_GetTicks()));

    TextInputComposer& composer = TextInputComposer::instance();
    // Settles which text field has the focus before any text arrives: the composer drops
    // composition text while it knows of no field.
    composer.update();

    bool stopped = false;
    for (size_t i = 0; i < events.size() && !stopped; ++i) {
        SDL_Event& event = events[i];
        switch (event.type) {
        case SDL_QUIT:
            stopped = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_SHOWN:
                // Forgetting the focused field makes the next `update` treat it as new and start
                // SDL's text input again.
                composer.reset();
                owner.flags |= SHOWN;
                break;
            case SDL_WINDOWEVENT_HIDDEN:
                composer.deactivate();
                owner.flags &= ~SHOWN;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                composer.reset();
                owner.flags |= HAS_FOCUS;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                composer.deactivate();
                owner.flags &= ~HAS_FOCUS;
                break;
            case SDL_WINDOWEVENT_CLOSE:
                if (owner.closeRequested) {
                    // The close of a window manager is the user's quit: it asks about unsaved work like Ctrl+Q.
                    owner.closeRequested();
                    // Leaves only the inner switch: with a close callback the rest of the batch is
                    // still handled.
                    break;
                }
                if (WindowManager* manager = window->manager()) {
                    manager->setQuitRequested(true);
                }
                stopped = true;
                break;
            default:
                break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTEDITING:
        case SDL_TEXTINPUT:
            // The result can be ignored, since these four event types are exactly the ones the
            // composer accepts.
            composer.routeKeyOrText(event, translator, records);
            break;
        case SDL_DROPFILE:
            if (event.drop.file) {
                owner.flags |= FILES_DROPPED;
                // The path is copied into the list before the event's own text is released below.
                droppedFiles.emplace_back(event.drop.file);
            }
            releaseDropText(event);
            break;
        case SDL_DROPTEXT:
            releaseDropText(event);
            break;
        default:
            translator.translate(event, records);
            break;
        }
        if (stopped) {
            // The skipped events still own their drop texts.
            releaseDropText(events, i + 1);
        }
    }
    // Records gathered before a stop are still delivered, in event order.
    if (input) {
        for (const InputRecord& record : records) {
            input->push(record);
        }
    }
    if (stopped) {
        return;
    }
    composer.flush();
    checkSize(window);
    deliverDrops();
}

// Finds changes by comparing current values with the owner's on each pass, not from SDL's resize
// events. A move to another display, or a drawable going from 1280x720 to 2560x1440 under an
// unchanged window size, therefore counts too. If SIZE_CHANGED is already set on entry, the
// callback runs even when all values match.
void WindowEventHandlerStudio::checkSize(Tulm::Window* window) {
    SDL_Window* sdl = window->sdlWindow();
    const int display = SDL_GetWindowDisplayIndex(sdl);
    int windowWidth = 0;
    int windowHeight = 0;
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GetWindowSize(sdl, &windowWidth, &windowHeight);
    SDL_GL_GetDrawableSize(sdl, &drawableWidth, &drawableHeight);
    if (display != owner.displayIndex || windowWidth != owner.windowWidth || windowHeight != owner.windowHeight ||
        drawableWidth != owner.drawableWidth || drawableHeight != owner.drawableHeight) {
        owner.displayIndex = display;
        owner.windowWidth = windowWidth;
        owner.windowHeight = windowHeight;
        owner.drawableWidth = drawableWidth;
        owner.drawableHeight = drawableHeight;
        owner.flags |= SIZE_CHANGED;
    }
    if (!(owner.flags & SIZE_CHANGED)) {
        return;
    }
    // The OpenGL back end has no layer whose drawable must follow: read the drawable size again and pass it on.
    SDL_GL_GetDrawableSize(sdl, &drawableWidth, &drawableHeight);
    if (owner.resized) {
        owner.resized(owner.windowWidth, owner.windowHeight, drawableWidth, drawableHeight);
    }
    owner.flags &= ~SIZE_CHANGED;
}

// Reports the files of this pass one by one, in the order they were dropped. The callback must
// copy a path it wants to keep, because the list is cleared afterwards, and must not re-enter
// `handle`, which clears the list being walked.
void WindowEventHandlerStudio::deliverDrops() {
    if (!(owner.flags & FILES_DROPPED)) {
        return;
    }
    owner.flags &= ~FILES_DROPPED;
    if (owner.dropped) {
        for (const std::string& path : droppedFiles) {
            owner.dropped(path.c_str());
        }
        droppedFiles.clear();
    }
}

} // namespace Tulm::Studio
