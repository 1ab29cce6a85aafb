#pragma once

#include "Tulm/Input/InputRecord.h"
#include "Tulm/Input/InputState.h"

#include <bitset>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace Tulm {

class InputHandler;

// Collects one window's input. Event handlers push raw records from any thread; once a frame `update` folds them
// into the window's `InputState` and hands a copy to the window's input handlers, highest `order` first.
//
// A slot changes at most once per frame, so a press and a release that arrive within one frame are seen in two
// frames; a record that cannot apply yet waits, with everything behind it, for a later frame. The modifiers a key
// was pressed with hold for the frame that shows the press: a change of them after it waits for the next frame,
// and so does text beyond the frame's pieces.
//
// The UI reads a frame's text after its clicks and keys, and a click or Tab moves the keyboard over a frame: text
// never shares a frame with a press of the mouse, nor with a control key (any key but the modifiers and the keys
// that type, or a typing key held with Ctrl, Alt or Super) pressed or released; whichever comes second waits.
//
// While a UI of the window edits a text field (`noteTextField`, said after the UI's frame), only the text and the
// control keys carry meaning, so a run of typing is handed over at once: the release of a typing key or a
// modifier key pressed in this frame waits for the next without holding back what follows it, another tap of a
// key whose release waits joins the tap shown, and Shift may change between typed characters.
//
// Every pointer slot keeps the time of the record that last changed it, and the state the latest time of the
// records applied, so that presses and intervals are measured in the events' own times whatever the frame rate.
//
// The frame that shows the mouse's press (or its release) shows the pointer's position where the button went down
// (or up): on a slow frame the position the window sends at the frame's start is already where the moves after the
// press led, and a drag would begin there. The moves wait for the next frame, which the next position then leads.
//
// `push`, `addHandler`, `removeHandler` and `sort` may be called from any thread; `update`, `buildState` and
// `noteTextField` run on the main thread.
class InputManager {
public:
    InputManager() = default;

    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    void push(const InputRecord& record);

    // Takes effect at the next update.
    InputHandler* addHandler(InputHandler* handler);
    // Removes the first registration of the handler; takes effect at the next update.
    void removeHandler(InputHandler* handler);
    // Orders the handlers by `order`, ascending; delivery walks them from the last one.
    void sort();

    // Once a frame: builds the state and delivers it to the handlers.
    void update(float dt);
    // The first step of `update`: folds the queued records into the current state and returns it.
    const InputState& buildState();

    const InputState& getState() const { return state; }
    // For tests and the window layer: the state as the last update left it.
    InputState& getState() { return state; }
    // A UI of the window has a text field taking the keyboard; said after the UI's frame, read by the next build.
    void noteTextField() { textFieldNoted = true; }
    // The registered handlers, including those that take effect at the next update.
    size_t handlerCount();
    // Whether `handler` is registered (or waits to take effect).
    bool hasHandler(const InputHandler* handler);

private:
    // DEFER: the record waits for the next frame, but the records behind it go on.
    enum class Outcome { APPLIED, WAIT, DEFER };

    void advance();
    Outcome apply(const InputRecord& record, bool first);
    Outcome applyKey(const InputRecord::Key& key, bool first);
    Outcome applyPointer(const InputRecord::Pointer& pointer, bool first, uint32_t time);
    // A press or release of the mouse puts the frame's position where it happened.
    void placeMouse(const InputRecord::Pointer& pointer);
    // An applied record's time becomes the state's when it is later.
    Outcome stamp(Outcome outcome, uint32_t time);
    Outcome applyModifiers(uint16_t modifiers);
    Outcome applyText(const char* text);
    Outcome applyMask(uint16_t bits, bool set, uint32_t time);
    // The first record of the mouse after the one being applied, in this build's records; null when none.
    const InputRecord* nextMouseRecord() const;
    bool mouseInUse() const;

    std::mutex queueMutex;
    std::deque<InputRecord> queues[2];
    uint8_t writer = 0;

    InputState state;
    // A key other than a modifier was pressed in this frame's build.
    bool keyPressedThisFrame = false;
    // In this frame's build: a control key was pressed or released; text was applied; a pointer began or a mouse
    // button went down; the button bits that were cleared.
    bool controlChangedThisFrame = false;
    bool textThisFrame = false;
    bool pressedThisFrame = false;
    uint16_t buttonsClearedThisFrame = 0;
    // The records of the build under way and the index of the one being applied.
    const std::deque<InputRecord>* batchInBuild = nullptr;
    size_t building = 0;
    // The mouse's press or release placed this frame's position.
    bool mousePlacedThisFrame = false;
    // Whether this frame's build hands a run of typing over at once, and what the UIs said since the last build.
    bool typing = false;
    bool textFieldNoted = false;
    // The keys whose release waits for the next frame while the records behind it go on, and those records.
    std::bitset<256> releaseDeferred;
    std::vector<InputRecord> deferred;

    std::mutex handlerMutex;
    std::vector<InputHandler*> handlers;
    std::vector<InputHandler*> workingHandlers;
    bool handlersChanged = false;
    // Reused every frame so that delivery allocates nothing.
    std::vector<InputHandler*> delivery;
};

} // namespace Tulm
