#include "Tulm/Window/InputTranslator.h"

#include "Tulm/Input/InputState.h"
#include "Tulm/Input/KeyCodes.h"

#include <SDL2/SDL.h>

#include <array>
#include <cmath>

namespace Tulm {

namespace {

// Scancodes 4 to 115, 117 to 129, 133 to 164, 176 to 221 and 224 to 231 keep their value; the rest are unknown.
constexpr std::array<uint8_t, 256> buildKeyTable() {
    std::array<uint8_t, 256> table{};
    constexpr int ranges[][2] = {{4, 115}, {117, 129}, {133, 164}, {176, 221}, {224, 231}};
    for (const auto& range : ranges) {
        for (int code = range[0]; code <= range[1]; ++code) {
            table[code] = static_cast<uint8_t>(code);
        }
    }
    return table;
}

constexpr std::array<uint8_t, 256> kKeyTable = buildKeyTable();

constexpr uint16_t kButtons = InputBits::kLeftButton | InputBits::kRightButton | InputBits::kMiddleButton;

float ratio(int drawable, int window) {
    // A window that has no size yet maps everything to 0 rather than to infinity.
    return window > 0 ? static_cast<float>(drawable) / static_cast<float>(window) : 0.0f;
}

} // namespace

uint8_t scancodeToKey(int32_t scancode) {
    return scancode >= 0 && scancode < static_cast<int32_t>(kKeyTable.size()) ? kKeyTable[scancode] : 0;
}

uint16_t modifierBits(uint16_t sdlModState) {
    uint16_t bits = 0;
    if (sdlModState & KMOD_CTRL) {
        bits |= InputBits::kCtrl;
    }
    if (sdlModState & KMOD_ALT) {
        bits |= InputBits::kAlt;
    }
    if (sdlModState & KMOD_SHIFT) {
        bits |= InputBits::kShift;
    }
    if (sdlModState & KMOD_GUI) {
        bits |= InputBits::kCmd;
    }
    return bits;
}

uint16_t buttonBit(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return InputBits::kLeftButton;
    case SDL_BUTTON_RIGHT:
        return InputBits::kRightButton;
    case SDL_BUTTON_MIDDLE:
        return InputBits::kMiddleButton;
    default:
        return 0;
    }
}

void releaseDropText(SDL_Event& event) {
    if ((event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) && event.drop.file) {
        SDL_free(event.drop.file);
        event.drop.file = nullptr;
    }
}

void releaseDropText(std::vector<SDL_Event>& events, size_t from) {
    for (size_t i = from; i < events.size(); ++i) {
        releaseDropText(events[i]);
    }
}

InputTranslator::InputTranslator(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight,
                                 uint16_t heldMask)
    : scaleX(ratio(drawableWidth, windowWidth)), scaleY(ratio(drawableHeight, windowHeight)), height(windowHeight),
      held(heldMask & kButtons) {}

void InputTranslator::toDrawable(int x, int y, float& px, float& py) const {
    px = std::trunc(scaleX * static_cast<float>(x));
    py = std::trunc(scaleY * static_cast<float>(height - y));
}

InputRecord InputTranslator::position(int x, int y, uint32_t time) const {
    float px = 0.0f;
    float py = 0.0f;
    toDrawable(x, y, px, py);
    return InputRecord::makePosition(px, py).at(time);
}

bool InputTranslator::translate(const SDL_Event& event, std::vector<InputRecord>& out) const {
    const size_t first = out.size();
    const bool known = translateRecords(event, out);
    // Every record carries the time SDL stamped on its event.
    for (size_t i = first; i < out.size(); ++i) {
        out[i].time = event.common.timestamp;
    }
    return known;
}

bool InputTranslator::translateRecords(const SDL_Event& event, std::vector<InputRecord>& out) const {
    float px = 0.0f;
    float py = 0.0f;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.push_back(InputRecord::makeKey(scancodeToKey(event.key.keysym.scancode),
                                           event.type == SDL_KEYDOWN ? KeySlot::PRESSED : KeySlot::RELEASED));
        // The modifiers as they were at this key, not as they are now: when a slow frame polls a whole chord at
        // once, SDL's current state already has Ctrl released by the time the chord's letter is translated.
        out.push_back(InputRecord::makeModifiers(modifierBits(event.key.keysym.mod)));
        return true;
    // The button bit follows the pointer record: a pointer change waits for the next frame when the pointer already
    // changed in this one, and the bit waits with it. Ahead of it, a press and release within one slow frame would
    // set and clear the bit together, and the UI, which reads the bits, would never see the click.
    case SDL_MOUSEBUTTONDOWN: {
        const uint16_t bit = buttonBit(event.button.button);
        if (held == 0 && bit != 0) {
            toDrawable(event.button.x, event.button.y, px, py);
            out.push_back(InputRecord::makePointer(px, py, 0, PointerSlot::BEGAN));
        }
        out.push_back(InputRecord::makeSetMask(bit));
        return true;
    }
    case SDL_MOUSEBUTTONUP: {
        const uint16_t bit = buttonBit(event.button.button);
        // A side button never began the pointer, so its release does not end it either.
        if (bit != 0 && (held & ~bit) == 0) {
            toDrawable(event.button.x, event.button.y, px, py);
            out.push_back(InputRecord::makePointer(px, py, 0, PointerSlot::ENDED));
        }
        out.push_back(InputRecord::makeClearMask(bit));
        return true;
    }
    case SDL_MOUSEMOTION:
        if (held != 0) {
            toDrawable(event.motion.x, event.motion.y, px, py);
            out.push_back(InputRecord::makePointer(px, py, 0, PointerSlot::MOVED));
        }
        return true;
    case SDL_MOUSEWHEEL: {
        // SDL counts a notch as 1; the orbit zoom's factor (1 + 0.015 w a step) is written for a platform that
        // reports a notch as 10, which makes a notch zoom by about 15 %.
        out.push_back(InputRecord::makeWheel(kWheelNotch * static_cast<float>(event.wheel.x),
                                             kWheelNotch * static_cast<float>(event.wheel.y)));
        return true;
    }
    default:
        return false;
    }
}

} // namespace Tulm
