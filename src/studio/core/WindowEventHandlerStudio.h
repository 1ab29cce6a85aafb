#pragma once

#include "Tulm/Input/InputRecord.h"
#include "Tulm/Window/WindowEventHandler.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Cursor;

namespace Tulm::Studio {

// The event handler of the studio's main window. Besides the input records it applies the cursor the UI asked
// for, feeds the text input composer (keys are held back while a composition shows), keeps the studio window's
// focus, visibility, display and size state, asks the window manager to quit when the window is closed (the rest
// of that frame's events are dropped), and delivers the frame's dropped files after the resize notification.
class WindowEventHandlerStudio : public Tulm::WindowEventHandler {
public:
    // Bits of the owner's `flags`.
    static constexpr uint32_t SIZE_CHANGED = 0x1;
    static constexpr uint32_t FILES_DROPPED = 0x2;
    static constexpr uint32_t HAS_FOCUS = 0x4;
    static constexpr uint32_t SHOWN = 0x8;

    // The studio window state the handler reads and keeps up to date, bound to the studio window's members, and
    // its two notifications: `resized` (window width and height, drawable width and height) after a change of
    // size or display, where the studio window updates the application's resolution and runs its resize
    // callback; `dropped` once per dropped file, in drop order. Either may be empty.
    struct Owner {
        uint32_t& flags;
        int32_t& displayIndex;
        int32_t& windowWidth;
        int32_t& windowHeight;
        int32_t& drawableWidth;
        int32_t& drawableHeight;
        const int32_t& cursorIndex;
        const std::vector<SDL_Cursor*>& cursors;
        std::function<void(int, int, int, int)> resized;
        std::function<void(const char*)> dropped;
    };

    explicit WindowEventHandlerStudio(Owner owner);

    void handle(Tulm::Window* window) override;

    const std::vector<std::string>& getDroppedFiles() const { return droppedFiles; }

private:
    void applyCursor();
    void checkSize(Tulm::Window* window);
    void deliverDrops();

    Owner owner;
    std::vector<std::string> droppedFiles;
    std::vector<Tulm::InputRecord> records;
};

} // namespace Tulm::Studio
