#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tulm::Studio {

// A parsed shortcut: up to three modifier values (0 when unused, the engine's modifier bits) and the key's
// scancode, which is also the UI library's key index.
struct ShortcutTuple {
    int32_t mod0 = 0;
    int32_t mod1 = 0;
    int32_t mod2 = 0;
    int32_t key = 0;

    bool operator==(const ShortcutTuple&) const = default;
};

// Maps shortcut texts such as "MOD+SHIFT+S" to editor actions for one editor window. Each window with shortcuts
// of its own finds its manager by name ("main", "VisualFSM"). Once a frame the manager reads the UI library's
// keyboard state and runs the first registered action whose modifiers and key match; menus print its labels and
// run its entries by index. At most one manager acts per frame, never while a UI widget holds the keyboard.
//
// Main thread only.
class ShortcutManager {
public:
    using Action = std::function<void(const ShortcutTuple&)>;

    enum Trigger : int32_t { RELEASED = 0, DOWN = 1, PRESSED = 2, PRESSED_REPEAT = 3 };

    static constexpr uint32_t kInvalid = 0xFFFFFFFFu;
    static constexpr size_t kMaxTokenLength = 31;

    ShortcutManager() = default;
    ShortcutManager(const ShortcutManager&) = delete;
    ShortcutManager& operator=(const ShortcutManager&) = delete;

    static ShortcutManager& main();
    // The manager registered under `name`, made and registered when there is none.
    static ShortcutManager& get(const std::string& name);
    // Clears every manager's handled flag; the UI callback calls it once a frame before any `update`.
    static void beginFrame();
    // Answers whether the window the frame works on is the focused one; without a query every window counts
    // as focused. The window layer installs it.
    static void setFocusQuery(std::function<bool()> query);

    static bool parseShoutcutString(std::string_view text, ShortcutTuple& tuple);

    uint32_t registerShortcut(const std::string& text, Action action, int32_t trigger = PRESSED);
    int32_t indexOf(std::string_view text) const;
    // The display text of the entry's shortcut ("Ctrl+Shift+S"); null for an index out of range. The text lives
    // in one static buffer that the next call overwrites.
    const char* label(int32_t index) const;
    bool invoke(int32_t index) const;
    // Evaluates the shortcuts against the current UI context's keyboard state.
    void update();

    size_t size() const { return shortcuts.size(); }
    const ShortcutTuple* tuple(int32_t index) const;
    bool isHandled() const { return handled; }

private:
    struct Entry {
        ShortcutTuple tuple;
        int32_t trigger;
        Action action;
    };
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::vector<Entry> shortcuts;
    std::unordered_map<std::string, int32_t, StringHash, std::equal_to<>> textIndex;
    bool handled = false;
};

} // namespace Tulm::Studio
