#pragma once

#include <cstdint>
#include <functional>
#include <vector>

union SDL_Event;

namespace Tulm {
class InputTranslator;
struct InputRecord;
} // namespace Tulm

namespace Tulm::Studio {

// Makes the operating system's input-method composition appear inside the active text field of the UI. It keeps
// SDL's text input on exactly while a text field is being edited, collects a frame's composition and commit
// events, and hands them to the field through the UI context's composition queue: committed text is inserted,
// the uncommitted composition is shown selected at the insertion point and replaced by the next frame's. While
// a composition shows, the window handlers keep key events from the input manager. Text committed with no
// composition under way travels as input records instead, in order with the keys and clicks around it. It works on the current UI
// context, which the update callback chooses. One process-wide instance; main thread only.
class TextInputComposer {
public:
    // One text event of the frame.
    struct TextEntry {
        // Longest text kept, in UTF-16 units; the rest of a longer text is cut off.
        static constexpr int MAX_UNITS = 30;
        uint16_t text[MAX_UNITS + 1];
        // Characters in `text`.
        int8_t count;
        bool committed;
    };

    static TextInputComposer& instance();

    TextInputComposer(const TextInputComposer&) = delete;
    TextInputComposer& operator=(const TextInputComposer&) = delete;

    void setUpdateCallback(std::function<void()> callback);
    // Before a window's events: follows the UI's active text field, switching the input method's composition on
    // and off.
    void update();
    // Ends the input method's composition and keeps plain typed text coming. SDL makes a key's text as it reads the
    // key from the X server, and a field that a click activates takes the keyboard one frame later: on a slow
    // frame the characters typed right after the click would otherwise be lost.
    static void stopComposition();
    // An SDL text editing (not committed) or text input (committed) event.
    void receiveText(const char* utf8, bool committed);
    // Routes a key or text event of a window that shows a UI: composition text goes to the composition, plain
    // typing becomes text records, keys become input records unless a composition is under way. False for every
    // other kind of event.
    bool routeKeyOrText(const SDL_Event& event, const Tulm::InputTranslator& translator,
                        std::vector<Tulm::InputRecord>& records);
    bool isComposing() const;
    void reset();
    // The window lost focus or was hidden: a shown composition stays as ordinary text.
    void deactivate();
    // After a window's events: hands the frame's text to the UI context's composition queue.
    void flush();

    uint32_t getFocusedId() const { return focusedId; }
    int32_t getCompositionStart() const { return compositionStart; }
    int32_t getCompositionLength() const { return compositionLength; }
    const std::vector<TextEntry>& getTextEntries() const { return textEntries; }

private:
    TextInputComposer() = default;

    uint32_t focusedId = 0;
    int32_t compositionStart = -1;
    int32_t compositionLength = 0;
    std::vector<TextEntry> textEntries;
    std::function<void()> updateCallback;
};

} // namespace Tulm::Studio
