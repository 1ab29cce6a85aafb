#pragma once

#include "Tulm/Input/InputRecord.h"

#include <SDL2/SDL_events.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tulm {

// Engine key code of an SDL scancode: the scancode itself for the keys the engine knows, 0 for every other one.
uint8_t scancodeToKey(int32_t scancode);
// Modifier bits of an SDL modifier state (either side of a modifier sets both of its bits).
uint16_t modifierBits(uint16_t sdlModState);
// Button bit of an SDL mouse button; 0 for buttons 4 and up.
uint16_t buttonBit(uint8_t sdlButton);
// Frees the text SDL allocated for a drop event (once: the pointer is cleared). Every drop a handler sees owns
// such a text, also when the handler ignores or skips the drop.
void releaseDropText(SDL_Event& event);
// The same for the events in [from, end), which a handler that stops early skips.
void releaseDropText(std::vector<SDL_Event>& events, size_t from);

// Turns the keyboard, mouse and wheel events of one window in one frame into input records. Positions become
// drawable pixels with the origin at the bottom left. Whether a press starts the pointer and a release ends it
// depends on the buttons the input state held before this frame, which the frame's own records do not change.
class InputTranslator {
public:
    InputTranslator(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight, uint16_t heldMask);

    // The wheel delta of one notch of the wheel.
    static constexpr float kWheelNotch = 10.0f;

    // Window coordinates to drawable pixels, bottom-left origin.
    void toDrawable(int x, int y, float& px, float& py) const;
    // The pointer position at the start of a frame, stamped with the frame's time (SDL_GetTicks).
    InputRecord position(int x, int y, uint32_t time) const;
    // Appends the records of a key, mouse button, motion or wheel event, stamped with the event's time; false
    // (nothing appended) for any other. Key events read the modifier state SDL keeps at this moment.
    bool translate(const SDL_Event& event, std::vector<InputRecord>& out) const;

private:
    bool translateRecords(const SDL_Event& event, std::vector<InputRecord>& out) const;

    float scaleX;
    float scaleY;
    int height;
    uint16_t held;
};

} // namespace Tulm
