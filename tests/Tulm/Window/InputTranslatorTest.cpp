// SDL events to input records without a window: the event table, the modifier and button bits, the scancode
// table and the scaling to drawable pixels with the origin at the bottom left.
#include "Tulm/Window/InputTranslator.h"

#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/InputState.h"
#include "Tulm/Input/KeyCodes.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tulm::InputRecord;
using Tulm::InputTranslator;

namespace {

// A key event with the modifiers SDL recorded at it.
SDL_Event key(bool down, SDL_Scancode scancode, uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event button(bool down, uint8_t which, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event wheel(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = x;
    e.wheel.y = y;
    return e;
}

// A record in a short comparable form.
std::string describe(const InputRecord& r) {
    switch (r.kind) {
    case InputRecord::KEY:
        return "key " + std::to_string(r.data.key.code) + "/" + std::to_string(r.data.key.phase);
    case InputRecord::POINTER:
        return "ptr " + std::to_string(static_cast<int>(r.data.pointer.x)) + "," +
               std::to_string(static_cast<int>(r.data.pointer.y)) + " id" + std::to_string(r.data.pointer.id) +
               " ph" + std::to_string(r.data.pointer.phase);
    case InputRecord::WHEEL:
        return "wheel " + std::to_string(static_cast<int>(r.data.wheel.dx)) + "," +
               std::to_string(static_cast<int>(r.data.wheel.dy));
    case InputRecord::SET_MASK:
        return "set " + std::to_string(r.data.mask);
    case InputRecord::CLEAR_MASK:
        return "clear " + std::to_string(r.data.mask);
    case InputRecord::MODIFIERS:
        return "mods " + std::to_string(r.data.mask);
    default:
        return "kind " + std::to_string(r.kind);
    }
}

struct Case {
    const char* name;
    uint16_t held;       // buttons of the input state before the frame
    uint16_t modState;   // SDL's modifier state while the events are read
    std::vector<SDL_Event> events;
    std::vector<std::string> expected;
};

} // namespace

TEST(InputTranslator, EventTable) {
    // Window 400 by 300 at scale 1: y 300 is the bottom row, 0 in the records.
    const Case cases[] = {
        {"key with Super and Shift", 0, 0, {key(true, SDL_SCANCODE_S, KMOD_LGUI | KMOD_RSHIFT)},
         {"key 22/1", "mods 1568"}},
        {"key up with Ctrl and Alt", 0, 0, {key(false, SDL_SCANCODE_A, KMOD_RCTRL | KMOD_LALT)},
         {"key 4/3", "mods 408"}},
        // A chord polled whole in one slow frame: SDL's current state is already past the Ctrl release.
        {"a chord's keys keep the Ctrl they were pressed with", 0, 0,
         {key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL), key(true, SDL_SCANCODE_2, KMOD_LCTRL),
          key(false, SDL_SCANCODE_2, KMOD_LCTRL), key(false, SDL_SCANCODE_LCTRL, KMOD_NONE)},
         {"key 224/1", "mods 136", "key 31/1", "mods 136", "key 31/3", "mods 136", "key 224/3", "mods 0"}},
        {"a key after Ctrl's release has none, whatever SDL holds now", 0, KMOD_LCTRL, {key(true, SDL_SCANCODE_Q)},
         {"key 20/1", "mods 0"}},
        {"unknown scancode", 0, 0, {key(true, SDL_SCANCODE_EXECUTE)}, {"key 0/1", "mods 0"}},
        {"left press with nothing held", 0, 0, {button(true, SDL_BUTTON_LEFT, 10, 100)},
         {"ptr 10,200 id0 ph1", "set 1"}},
        {"right press while left held", 0x1, 0, {button(true, SDL_BUTTON_RIGHT, 10, 100)}, {"set 2"}},
        {"right release while left held", 0x3, 0, {button(false, SDL_BUTTON_RIGHT, 10, 100)}, {"clear 2"}},
        {"last release ends the pointer", 0x1, 0, {button(false, SDL_BUTTON_LEFT, 20, 0)},
         {"ptr 20,300 id0 ph4", "clear 1"}},
        {"two presses in one frame", 0, 0,
         {button(true, SDL_BUTTON_LEFT, 1, 1), button(true, SDL_BUTTON_MIDDLE, 2, 2)},
         {"ptr 1,299 id0 ph1", "set 1", "ptr 2,298 id0 ph1", "set 4"}},
        {"side buttons give no bits and no pointer", 0, 0,
         {button(true, SDL_BUTTON_X1, 5, 5), button(false, SDL_BUTTON_X1, 5, 5)}, {"set 0", "clear 0"}},
        {"motion without a button", 0, 0, {motion(50, 50)}, {}},
        {"motion while held", 0x4, 0, {motion(50, 50)}, {"ptr 50,250 id0 ph3"}},
        // A notch is the wheel delta of 10 the orbit zoom's factor was written for.
        {"wheel", 0, 0, {wheel(-1, 2)}, {"wheel -10,20"}},
    };
    for (const Case& c : cases) {
        SDL_SetModState(static_cast<SDL_Keymod>(c.modState));
        const InputTranslator translator(400, 300, 400, 300, c.held);
        std::vector<InputRecord> records;
        uint32_t stamp = 4000000000u; // SDL's clock near its wrap
        for (SDL_Event e : c.events) {
            e.common.timestamp = ++stamp;
            const size_t before = records.size();
            EXPECT_TRUE(translator.translate(e, records)) << c.name;
            for (size_t i = before; i < records.size(); ++i) {
                EXPECT_EQ(records[i].time, stamp) << c.name << ": every record carries its event's time";
            }
        }
        std::vector<std::string> got;
        for (const InputRecord& r : records) {
            got.push_back(describe(r));
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
    SDL_SetModState(KMOD_NONE);

    SDL_Event other{};
    other.type = SDL_TEXTINPUT;
    std::vector<InputRecord> records;
    EXPECT_FALSE(InputTranslator(400, 300, 400, 300, 0).translate(other, records));
    EXPECT_TRUE(records.empty());
}

// A chord tapped faster than a frame (xdotool's `key ctrl+q` sends Ctrl down, Q down, Ctrl up, Q up at once): in
// whatever frames the events arrive, the frame that shows the key pressed shows it with the modifiers it was
// pressed with, and a modifier pressed after the key does not join it.
TEST(InputTranslator, ChordsTappedWithinAFrameKeepTheirModifiers) {
    using Tulm::KeySlot;
    constexpr uint16_t ctrl = Tulm::InputBits::kCtrl;
    const SDL_Event ctrlDown = key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    const SDL_Event qDown = key(true, SDL_SCANCODE_Q, KMOD_LCTRL);
    const SDL_Event ctrlUp = key(false, SDL_SCANCODE_LCTRL, KMOD_NONE);
    const SDL_Event qUp = key(false, SDL_SCANCODE_Q, KMOD_NONE);
    const SDL_Event plainQDown = key(true, SDL_SCANCODE_Q, KMOD_NONE);
    const SDL_Event lateCtrlDown = key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    struct Frames {
        const char* name;
        std::vector<std::vector<SDL_Event>> frames;
        // The modifier bits of the frame in which Q shows as pressed.
        uint16_t modifiersWithQ;
    };
    const Frames cases[] = {
        {"the whole chord in one frame", {{ctrlDown, qDown, ctrlUp, qUp}}, ctrl},
        {"Ctrl in the frame before, the rest in one", {{ctrlDown}, {qDown, ctrlUp, qUp}}, ctrl},
        {"Ctrl and Q down in one frame, both up in the next", {{ctrlDown, qDown}, {ctrlUp, qUp}}, ctrl},
        {"Ctrl down after Q in the same frame", {{plainQDown, lateCtrlDown}, {qUp, ctrlUp}}, 0},
    };
    for (const Frames& c : cases) {
        Tulm::InputManager manager;
        const InputTranslator translator(400, 300, 400, 300, 0);
        int pressedFrames = 0;
        uint16_t seen = 0xFFFF;
        // Two frames more than the events fill, for what waits.
        for (size_t frame = 0; frame < c.frames.size() + 2; ++frame) {
            std::vector<InputRecord> records;
            if (frame < c.frames.size()) {
                for (const SDL_Event& e : c.frames[frame]) {
                    translator.translate(e, records);
                }
            }
            for (const InputRecord& r : records) {
                manager.push(r);
            }
            const Tulm::InputState& state = manager.buildState();
            for (const KeySlot& k : state.keys) {
                if (k.code == SDL_SCANCODE_Q && k.phase() == KeySlot::PRESSED) {
                    ++pressedFrames;
                    seen = state.mask & Tulm::InputBits::kAllModifiers;
                }
            }
        }
        EXPECT_EQ(pressedFrames, 1) << c.name;
        EXPECT_EQ(seen, c.modifiersWithQ) << c.name;
        EXPECT_EQ(manager.getState().mask, 0) << c.name << ": the chord's end leaves no modifier held";
    }
}

TEST(InputTranslator, ScancodeTable) {
    int known = 0;
    for (int code = 0; code < 512; ++code) {
        const uint8_t k = Tulm::scancodeToKey(code);
        EXPECT_TRUE(k == 0 || k == code) << code;
        known += k != 0;
    }
    EXPECT_EQ(known, 211);
    const std::pair<int, int> cases[] = {{0, 0},     {3, 0},     {4, 4},     {115, 115}, {116, 0},
                                         {117, 117}, {129, 129}, {130, 0},   {132, 0},   {133, 133},
                                         {164, 164}, {165, 0},   {175, 0},   {176, 176}, {221, 221},
                                         {222, 0},   {223, 0},   {224, 224}, {231, 231}, {232, 0},
                                         {258, 0},   {-1, 0}};
    for (const auto& [scancode, code] : cases) {
        EXPECT_EQ(Tulm::scancodeToKey(scancode), code) << scancode;
    }
}

TEST(InputTranslator, DrawableScalingFromTheBottomLeft) {
    float x = 0.0f;
    float y = 0.0f;
    // A 2x display: window 1280 by 800, drawable 2560 by 1600.
    const InputTranslator hiDpi(1280, 800, 2560, 1600, 0);
    hiDpi.toDrawable(100, 0, x, y);
    EXPECT_EQ(x, 200.0f);
    EXPECT_EQ(y, 1600.0f);
    hiDpi.toDrawable(0, 800, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    const InputRecord r = hiDpi.position(100, 700, 1234);
    EXPECT_EQ(r.kind, InputRecord::POSITION);
    EXPECT_EQ(r.time, 1234u);
    EXPECT_EQ(r.data.position.x, 200.0f);
    EXPECT_EQ(r.data.position.y, 200.0f);

    // A fractional scale keeps its fraction (an integer quotient would give 1) and truncates.
    const InputTranslator fractional(100, 100, 150, 150, 0);
    fractional.toDrawable(3, 97, x, y);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(y, 4.0f);

    // A window without a size yet maps to 0, never to infinity.
    const InputTranslator empty(0, 0, 0, 0, 0);
    empty.toDrawable(10, 10, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

// Clicks quicker than a slow frame: their events arrive in one poll. The UI reads the button bits once a frame, so each
// press must hold its bit for a frame of its own, and a double click must give two.
TEST(InputTranslator, ClicksWithinOneFrameStillShowTheirPress) {
    const std::vector<std::vector<SDL_Event>> polls = {
        {button(true, SDL_BUTTON_LEFT, 10, 10), button(false, SDL_BUTTON_LEFT, 10, 10)},
        {button(true, SDL_BUTTON_LEFT, 10, 10), button(false, SDL_BUTTON_LEFT, 10, 10),
         button(true, SDL_BUTTON_LEFT, 10, 10), button(false, SDL_BUTTON_LEFT, 10, 10)},
    };
    const std::vector<std::string> expected[] = {{"down", "up"}, {"down", "up", "down", "up"}};
    for (size_t i = 0; i < polls.size(); ++i) {
        Tulm::InputManager manager;
        std::vector<InputRecord> records;
        const InputTranslator translator(400, 300, 400, 300, manager.getState().mask);
        for (const SDL_Event& e : polls[i]) {
            translator.translate(e, records);
        }
        for (const InputRecord& r : records) {
            manager.push(r);
        }
        std::vector<std::string> frames;
        for (size_t frame = 0; frame < expected[i].size(); ++frame) {
            frames.push_back((manager.buildState().mask & Tulm::InputBits::kLeftButton) ? "down" : "up");
        }
        EXPECT_EQ(frames, expected[i]) << polls[i].size() << " events";
        EXPECT_FALSE(manager.buildState().mask & Tulm::InputBits::kLeftButton);
    }
}
